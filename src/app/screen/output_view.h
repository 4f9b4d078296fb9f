// The output panel: the whole log, wrapped, scrollable and selectable, drawn
// line by line so that only the visible lines cost anything per frame.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/screen/text_wrap.h"

namespace velkor {

struct UI;

// Where a reader of the log stands: the log's reset count and the length read
// so far. A reader that is behind only by appended text copies just the tail.
struct OutputCursor {
  std::uint64_t resets = UINT64_MAX;  // nothing read yet
  std::size_t length = 0;
};

enum class OutputChange { None, Appended, Replaced };

class OutputView {
 public:
  // Reads what changed in the log and draws it at the cursor in a box of
  // `size` pixels: follows the newest line while scrolled to the bottom;
  // mouse drag selects, Ctrl+A selects all, Ctrl+C copies the selection.
  void draw(const UI& ui, ImVec2 size);

  // What the panel holds and shows; for tests and benchmarks.
  const std::string& text() const { return text_; }
  const std::vector<VisualLine>& lines() const { return lines_; }
  float scroll() const { return scroll_; }
  float maxScroll() const { return maxScroll_; }
  std::string selectedText() const;
  // Where the panel was drawn last (screen pixels).
  ImVec2 boxMin, boxMax;

 private:
  void sync(const UI& ui, const ImFont& font, float size, float width);
  std::size_t hitTest(const ImFont& font, float size, ImVec2 origin, ImVec2 mouse) const;
  void drawLines(ImDrawList& dl, const ImFont& font, float size, ImVec2 origin, float bottom) const;

  OutputCursor cursor_;
  std::string text_;
  std::vector<VisualLine> lines_;
  const ImFont* wrapFont_ = nullptr;
  float wrapSize_ = 0;
  float wrapWidth_ = -1;
  float scroll_ = 0;  // pixels hidden above the panel
  float maxScroll_ = 0;
  bool follow_ = true;  // at the bottom: new lines keep the view there
  bool focused_ = false;
  std::size_t selAnchor_ = 0, selCursor_ = 0;
};

}  // namespace velkor
