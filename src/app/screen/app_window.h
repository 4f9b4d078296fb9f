// What the actions need of the window: a redraw request, safe from any thread,
// and a background task for work that must not hold up the frames.
#pragma once

#include <functional>

#include "core/error.h"

namespace velkor {

class AppWindow {
 public:
  virtual ~AppWindow() = default;
  virtual void invalidate() = 0;
  // Runs `task` on a thread of its own that nobody waits for; an error when
  // no thread could be started (the task then never runs).
  virtual Result<> startTask(std::function<void()> task);
};

}  // namespace velkor
