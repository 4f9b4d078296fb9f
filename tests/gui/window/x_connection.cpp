#include "x_connection.h"

#include <X11/Xlib.h>

namespace velkor::testing {

std::unique_ptr<XConnection> XConnection::open(const std::string& name) {
  Display* d = XOpenDisplay(name.c_str());
  if (d == nullptr) return nullptr;
  return std::unique_ptr<XConnection>(new XConnection(d));
}

XConnection::~XConnection() { XCloseDisplay(static_cast<Display*>(display_)); }

bool XConnection::closeWindow(const std::string& title) {
  auto* d = static_cast<Display*>(display_);
  Window rootReturn, parent, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &rootReturn, &parent, &children, &count) == 0) return false;
  bool sent = false;
  for (unsigned i = 0; i < count && !sent; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) == 0 || name == nullptr) continue;
    if (title == name) {
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = children[i];
      ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
      ev.xclient.data.l[1] = CurrentTime;
      sent = XSendEvent(d, children[i], False, NoEventMask, &ev) != 0;
      XFlush(d);
    }
    XFree(name);
  }
  if (children != nullptr) XFree(children);
  return sent;
}

}  // namespace velkor::testing
