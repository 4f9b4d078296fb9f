#include "app/screen/app_window.h"

#include <string>
#include <exception>
#include <thread>

namespace velkor {

Result<> AppWindow::startTask(std::function<void()> task) {
  try {
    std::thread(std::move(task)).detach();
    return {};
  } catch (const std::exception& e) {  // std::system_error, or std::bad_alloc for the thread's state
    return fail(std::string("无法启动后台任务: ") + e.what());
  }
}

}  // namespace velkor
