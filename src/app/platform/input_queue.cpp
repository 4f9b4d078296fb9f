#include "app/platform/input_queue.h"

#include <algorithm>

namespace velkor {

namespace {

// ImGui needs time to move on in every frame.
constexpr double minStep = 1e-4;

// Whether ImGui looks at this key (Enter, Backspace, the arrows, A for
// select-all and so on: the keys of its key map).
bool readByImGui(const ImGuiIO& io, int key) {
  for (int k = 0; k < ImGuiKey_COUNT; ++k)
    if (io.KeyMap[k] == key) return true;
  return false;
}

}  // namespace

bool InputQueue::replayStep(ImGuiIO& io, double now) {
  const bool any = pending();
  double stepTime = now;
  ImVec2 wheel(0, 0);
  bool scrolled = false;
  while (!events_.empty()) {
    const InputEvent e = events_.front();
    const bool moves = e.kind == InputEvent::Kind::cursor || e.kind == InputEvent::Kind::cursorLeft;
    if (scrolled && moves) break;
    events_.pop_front();
    stepTime = e.time;
    bool endsStep = false;
    switch (e.kind) {
      case InputEvent::Kind::cursor:
        pointer_ = e.vec;
        break;
      case InputEvent::Kind::cursorLeft:
        // A drag goes on outside the window; otherwise nothing is hovered.
        if (buttons_.none()) pointer_ = ImVec2(-FLT_MAX, -FLT_MAX);
        break;
      case InputEvent::Kind::scroll:
        wheel.x += e.vec.x;
        wheel.y += e.vec.y;
        scrolled = true;
        break;
      case InputEvent::Kind::character:
        io.AddInputCharacter(static_cast<unsigned>(e.code));
        break;
      case InputEvent::Kind::button:
        if (e.code >= 0 && e.code < buttonCount) buttons_[static_cast<std::size_t>(e.code)] = e.down;
        endsStep = true;
        break;
      case InputEvent::Kind::key:
        if (e.code >= 0 && e.code < keyCount) keys_[static_cast<std::size_t>(e.code)] = e.down;
        // Keys ImGui never reads (letters and digits arrive as characters)
        // need no frame of their own, so fast typing replays in few frames.
        endsStep = e.mods != mods_ || readByImGui(io, e.code);
        mods_ = e.mods;
        break;
      case InputEvent::Kind::focus:
        // ImGui forgets held keys when the window loses the focus; so do we.
        // (GLFW then reports the release of every key and button still down.)
        if (!e.down) {
          keys_.reset();
          mods_ = ImGuiKeyModFlags_None;
        }
        io.AddFocusEvent(e.down);
        endsStep = true;
        break;
    }
    if (endsStep) break;
  }

  io.MousePos = pointer_;
  for (int i = 0; i < buttonCount; ++i) io.MouseDown[i] = buttons_[static_cast<std::size_t>(i)];
  for (int i = 0; i < keyCount; ++i) io.KeysDown[i] = keys_[static_cast<std::size_t>(i)];
  io.KeyCtrl = (mods_ & ImGuiKeyModFlags_Ctrl) != 0;
  io.KeyShift = (mods_ & ImGuiKeyModFlags_Shift) != 0;
  io.KeyAlt = (mods_ & ImGuiKeyModFlags_Alt) != 0;
  io.KeySuper = (mods_ & ImGuiKeyModFlags_Super) != 0;
  if (clock_ >= 0) io.DeltaTime = static_cast<float>(std::max(stepTime - clock_, minStep));
  clock_ = std::max(stepTime, clock_);
  io.MouseWheelH = wheel.x;
  io.MouseWheel = wheel.y;
  return any;
}

}  // namespace velkor
