// A client connection to an X display, kept apart from the tests because
// Xlib's macros (None, Bool, Status) clash with GoogleTest's names.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace velkor::testing {

class XConnection {
 public:
  // Empty when the display does not accept connections.
  static std::unique_ptr<XConnection> open(const std::string& name);
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  // Asks the top-level window titled `title` to close, as a window manager's
  // close button does (WM_DELETE_WINDOW). False when no such window exists.
  bool closeWindow(const std::string& title);
  // The text the clipboard's owner hands out (UTF-8), as a paste would get
  // it; none when nobody owns the clipboard or no answer came within 5 s.
  std::optional<std::string> clipboardText();

 private:
  explicit XConnection(void* display) : display_(display) {}
  void* display_;
};

}  // namespace velkor::testing
