// The chooser on Linux: a GTK 3 file chooser run on the UI thread, modal for
// the frame loop like the Windows dialog.
#include <gtk/gtk.h>

#include "app/platform/file_dialog.h"
#include "core/text.h"

namespace velkor {
namespace {

void drainGtkEvents() {
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace

Result<std::string> chooseAddressFile() {
  static const bool ready = [] {
    gtk_disable_setlocale();  // keeps the C number format the amount parser expects
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  if (!ready)
    return fail(wrap("打开文件选择窗口失败", Error("GTK could not be initialised (no display?)")));

  GtkWidget* dialog = gtk_file_chooser_dialog_new("选择接收地址 TXT 文件", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                  "取消", GTK_RESPONSE_CANCEL, "打开", GTK_RESPONSE_ACCEPT, nullptr);
  if (dialog == nullptr) return fail(wrap("打开文件选择窗口失败", Error("gtk_file_chooser_dialog_new failed")));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  GtkFileFilter* txt = gtk_file_filter_new();
  gtk_file_filter_set_name(txt, "TXT 文件 (*.txt)");
  gtk_file_filter_add_pattern(txt, "*.txt");
  gtk_file_chooser_add_filter(chooser, txt);  // the first filter added is the active one
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, "所有文件 (*.*)");
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(chooser, all);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);

  // A name typed into the location bar comes back even when no such file
  // exists; like the Windows dialog, stay open until an existing file is
  // chosen or the user cancels. Only a regular file (or a link to one) is
  // taken: a FIFO or a device would make the reader wait or read forever.
  std::string path;
  while (path.empty() && gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      if (g_file_test(name, G_FILE_TEST_IS_REGULAR)) path = trimSpace(name);
      g_free(name);
    }
  }
  gtk_widget_hide(dialog);
  drainGtkEvents();
  gtk_widget_destroy(dialog);
  drainGtkEvents();
  return path;
}

}  // namespace velkor
