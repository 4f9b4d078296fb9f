#include "x_connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <climits>
#include <thread>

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

std::optional<std::string> XConnection::clipboardText() {
  auto* d = static_cast<Display*>(display_);
  const Window requestor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom into = XInternAtom(d, "VELKOR_PASTE", False);
  XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "UTF8_STRING", False), into, requestor,
                    CurrentTime);
  XFlush(d);
  std::optional<std::string> text;
  bool answered = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!answered && std::chrono::steady_clock::now() < until) {
    XEvent ev{};
    if (XCheckTypedWindowEvent(d, requestor, SelectionNotify, &ev) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    answered = true;
    if (ev.xselection.property == 0) break;  // None: no owner, or it refused
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, requestor, into, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &items, &left,
                           &data) == Success &&
        data != nullptr) {
      text.emplace(reinterpret_cast<const char*>(data), items);
      XFree(data);
    }
  }
  XDestroyWindow(d, requestor);
  XFlush(d);
  return text;
}

}  // namespace velkor::testing
