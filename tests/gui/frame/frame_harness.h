// Runs the window's frames headless: an ImGui context with the display size of
// the real window, the real fonts, no renderer, and synthetic mouse and
// keyboard input.
#pragma once

#include <imgui.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/platform/fonts.h"
#include "app/screen/ui.h"
#include "app/screen/ui_frame.h"

namespace velkor::testing {

// Counts redraw requests and keeps track of the background tasks it starts;
// with `refuseTasks` set it starts none, as when the system has no thread left.
class CountingWindow final : public AppWindow {
 public:
  void invalidate() override { ++invalidations; }
  Result<> startTask(std::function<void()> task) override;
  // True once every task started here has returned, false after `limit`.
  bool waitForTasks(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  std::atomic<int> invalidations = 0;
  bool refuseTasks = false;

 private:
  std::atomic<int> running_ = 0;
};

class FrameHarness {
 public:
  FrameHarness();
  ~FrameHarness();
  FrameHarness(const FrameHarness&) = delete;
  FrameHarness& operator=(const FrameHarness&) = delete;

  UI& ui() { return *ui_; }
  // The actions the frames run; tests may wrap or replace entries.
  ClickActions actions;
  CountingWindow window;

  // One frame: NewFrame, drain and layout, Render.
  void frame();
  // Moves the mouse to the centre of [min, max), presses and releases it over
  // two frames, then runs one more frame (in which the click's action runs).
  void click(ImVec2 min, ImVec2 max);
  void click(const Clickable& c) { click(c.rectMin, c.rectMax); }
  void typeText(const char* utf8);
  void pressKey(ImGuiKey key, bool ctrl = false);
  void wheel(ImVec2 at, float lines);
  void drag(ImVec2 from, ImVec2 to);

  // The colour of the filled shape drawn inside [min, max) in the last frame
  // whose colour is one of `candidates`; 0 when none was drawn.
  ImU32 fillColour(ImVec2 min, ImVec2 max, std::initializer_list<ImU32> candidates) const;
  // The text drawn inside [min, max) in the last frame, read back from the
  // glyph quads of the theme's fonts in drawing order (UTF-8).
  std::string textDrawnIn(ImVec2 min, ImVec2 max) const;
  std::string textDrawnIn(const Clickable& c) const { return textDrawnIn(c.rectMin, c.rectMax); }

 private:
  ImGuiContext* context_;
  std::unique_ptr<Fonts> fonts_;
  std::unique_ptr<UI> ui_;
};

}  // namespace velkor::testing
