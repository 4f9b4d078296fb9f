// The frame loop's own input queue. The window system's callbacks record every
// pointer move, button, key, character, scroll and focus change in the order
// it happened; each frame replays the next step of them into ImGui. A step
// ends with the first press or release of a mouse button or of a key ImGui
// reads, so ImGui sees every such press and release in a frame of its own, at
// the pointer position it was made at, however many arrived while the loop
// was held up (a native dialog, a slow frame). Nothing here knows the window system: key and button
// numbers are the indices ImGui's io uses.
#pragma once

#include <imgui.h>

#include <bitset>
#include <cfloat>
#include <cstdint>
#include <deque>

namespace velkor {

struct InputEvent {
  enum class Kind : std::uint8_t { cursor, cursorLeft, button, key, character, scroll, focus };

  static InputEvent cursorAt(float x, float y) { return {Kind::cursor, ImVec2(x, y)}; }
  // The pointer left the window.
  static InputEvent leave() { return {Kind::cursorLeft}; }
  static InputEvent button(int index, bool down) { return {Kind::button, {}, index, down}; }
  // `mods`: the Ctrl/Shift/Alt/Super keys held once this key event is done.
  static InputEvent key(int index, bool down, ImGuiKeyModFlags mods) {
    return {Kind::key, {}, index, down, mods};
  }
  static InputEvent character(unsigned codepoint) { return {Kind::character, {}, static_cast<int>(codepoint)}; }
  static InputEvent scroll(float dx, float dy) { return {Kind::scroll, ImVec2(dx, dy)}; }
  static InputEvent focus(bool gained) { return {Kind::focus, {}, 0, gained}; }
  // The same event, made at `seconds` on the clock replayStep is given.
  InputEvent at(double seconds) const {
    InputEvent e = *this;
    e.time = seconds;
    return e;
  }

  Kind kind;
  ImVec2 vec{};  // cursor: position; scroll: horizontal and vertical offset
  int code = 0;  // button or key index, or the character's code point
  bool down = false;  // pressed, or focus gained
  ImGuiKeyModFlags mods = ImGuiKeyModFlags_None;
  double time = 0;  // when it was made, in seconds
};

class InputQueue {
 public:
  void push(const InputEvent& e) { events_.push_back(e); }
  // Events not yet replayed.
  bool pending() const { return !events_.empty(); }

  // Applies the next step of events to `io` (between the backend's NewFrame,
  // which this overrides for the pointer, buttons and time step, and
  // ImGui::NewFrame): events in order up to and including the first press or
  // release of a button, of a modifier or of a key in io.KeyMap, or focus
  // change. A scroll ends the step before
  // the pointer moves on, so it reaches what was under the pointer. With no
  // events left, `io` gets the held state again. ImGui's clock follows the
  // input: a replayed step runs at the time its last event was made, so two
  // clicks made a second apart are never taken for a double click however
  // late they are replayed; without events it runs at `now`. Returns whether
  // any event was replayed.
  bool replayStep(ImGuiIO& io, double now);

 private:
  static constexpr int keyCount = sizeof(ImGuiIO::KeysDown) / sizeof(bool);
  static constexpr int buttonCount = sizeof(ImGuiIO::MouseDown) / sizeof(bool);

  std::deque<InputEvent> events_;
  // What the replayed events leave held.
  ImVec2 pointer_{-FLT_MAX, -FLT_MAX};
  std::bitset<buttonCount> buttons_;
  std::bitset<keyCount> keys_;
  ImGuiKeyModFlags mods_ = ImGuiKeyModFlags_None;
  double clock_ = -1;  // the time of the last step; negative before the first
};

}  // namespace velkor
