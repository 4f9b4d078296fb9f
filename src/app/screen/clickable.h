// A button's click state. The layout pushes a click when the toolkit reports
// one; the next frame takes the clicks one by one and runs one action each.
#pragma once

#include <imgui.h>

namespace velkor {

class Clickable {
 public:
  void push() { ++pending_; }
  // Takes the next pending click; false when there is none.
  bool take() {
    if (pending_ == 0) return false;
    --pending_;
    return true;
  }
  bool hasPending() const { return pending_ > 0; }

  // Where the button was drawn last (screen pixels); empty before its first frame.
  ImVec2 rectMin, rectMax;

 private:
  int pending_ = 0;
};

}  // namespace velkor
