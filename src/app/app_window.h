// What the actions need of the window: a redraw request, safe from any thread.
#pragma once

namespace velkor {

class AppWindow {
 public:
  virtual ~AppWindow() = default;
  virtual void invalidate() = 0;
};

}  // namespace velkor
