#include "app/screen/select_address_file.h"

#include "app/platform/file_dialog.h"

namespace velkor {

void selectAddressFile(UI& ui, AppWindow& window) {
  auto path = chooseAddressFile();
  if (!path) {
    ui.report("选择接收地址文件失败：" + path.error().message());
    window.invalidate();
    return;
  }
  if (path->empty()) return;
  ui.sendFileEdit.text = *path;
  ui.report("已选择接收地址文件：" + *path);
  window.invalidate();
}

}  // namespace velkor
