/*
 * Keeps a private copy of the log in step with the UI and breaks it into visual lines that fit the
 * box. Each frame, draw first calls sync, so that hitTest and drawLines always work on lines that
 * match text_. It then handles wheel and scrollbar scrolling, mouse selection and Ctrl+A or
 * Ctrl+C, and finally draws only the rows that fall inside the box. The selection is two byte
 * offsets into text_, anchor and cursor. scroll_ is measured in pixels, and follow_ pins it to the
 * bottom.
 */
#include "app/screen/output_view.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/screen/theme.h"
#include "app/screen/ui.h"
#include "core/text.h"

namespace velkor {
namespace {

// Number of lines one wheel notch scrolls.
constexpr int wheelLines = 3;

}  // namespace

void OutputView::sync(const UI& ui, const ImFont& font, float size, float width) {
  const std::size_t oldLength = text_.size();
  const OutputChange change = ui.readOutput(cursor_, text_);
  // A change of font, size or width invalidates every line break, so the whole text is wrapped
  // again.
  const bool relayout = &font != wrapFont_ || size != wrapSize_ || width != wrapWidth_;
  if (change == OutputChange::Replaced || relayout) {
    if (change == OutputChange::Replaced) {
      selAnchor_ = selCursor_ = 0;
      follow_ = true;  // a new report: show its newest line
    }
    lines_.clear();
    wrapText(font, size, text_, 0, width, lines_);
    wrapFont_ = &font;
    wrapSize_ = size;
    wrapWidth_ = width;
  } else if (change == OutputChange::Appended) {
    // Only the old last line can change its breaks; wrap again from its start.
    const std::size_t nl = std::string_view(text_).substr(0, oldLength).rfind('\n');
    const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
    while (!lines_.empty() && lines_.back().begin >= start) lines_.pop_back();
    wrapText(font, size, text_, start, width, lines_);
  }
}

std::size_t OutputView::hitTest(const ImFont& font, float size, ImVec2 origin, ImVec2 mouse) const {
  if (lines_.empty()) return 0;
  // Each row is exactly the font size tall, the same height drawLines uses.
  const float lineHeight = size;
  const float row = std::floor((mouse.y - origin.y) / lineHeight);
  // Points above the first row map to its start, and points below the last row map to the end of
  // the text.
  if (row < 0) return lines_.front().begin;
  if (row >= static_cast<float>(lines_.size())) return text_.size();
  const VisualLine& line = lines_[static_cast<std::size_t>(row)];
  const float scale = size / font.FontSize;
  float x = origin.x;
  for (std::size_t i = line.begin; i < line.end;) {
    std::size_t len = 1;
    const char32_t c = decodeUtf8(text_, i, len);
    // Code points beyond 0xFFFF take the font's fallback advance.
    const float advance = (c <= 0xFFFF ? font.GetCharAdvance(static_cast<ImWchar>(c)) : font.FallbackAdvanceX) * scale;
    // The point falls before a character when it lies left of that character's middle: with an
    // advance of 10 starting at 0, x 4 returns i, while x 6 moves on to the next character.
    if (mouse.x < x + advance * 0.5f) return i;
    x += advance;
    i += len;
  }
  return line.end;
}

void OutputView::drawLines(ImDrawList& dl, const ImFont& font, float size, ImVec2 origin, float bottom) const {
  if (lines_.empty()) return;
  const float lineHeight = size;
  // The first visible row comes from the scroll offset: scroll 45 with rows 15 tall starts at row
  // 3.
  const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor(scroll_ / lineHeight)));
  const std::size_t selBegin = std::min(selAnchor_, selCursor_), selEnd = std::max(selAnchor_, selCursor_);
  const char* p = text_.data();
  for (std::size_t i = first; i < lines_.size(); ++i) {
    const float y = origin.y + static_cast<float>(i) * lineHeight;
    if (y >= bottom) break;
    const VisualLine& line = lines_[i];
    // Using <= line.end lets a selection that begins at a line's end still draw its quarter-em
    // mark past the text.
    if (selBegin < selEnd && selBegin <= line.end && selEnd > line.begin) {
      const std::size_t a = std::max(selBegin, line.begin), b = std::min(selEnd, line.end);
      const float x0 = font.CalcTextSizeA(size, FLT_MAX, 0, p + line.begin, p + a).x;
      float x1 = font.CalcTextSizeA(size, FLT_MAX, 0, p + line.begin, p + b).x;
      if (selEnd > line.end) x1 += size * 0.25f;  // the selection goes on past the line's end
      dl.AddRectFilled(ImVec2(origin.x + x0, y), ImVec2(origin.x + x1, y + lineHeight), colors::selection);
    }
    dl.AddText(&font, size, ImVec2(origin.x, y), colors::foreground, p + line.begin, p + line.end);
  }
}

void OutputView::draw(const UI& ui, ImVec2 size) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImFont& font = *ui.theme->body;
  const float fontSize = font.FontSize;
  const float barWidth = ImGui::GetStyle().ScrollbarSize;
  const ImVec2 pos = window->DC.CursorPos;
  const ImRect box(pos, ImVec2(pos.x + size.x, pos.y + std::max(0.0f, size.y)));
  const ImRect textBox(box.Min, ImVec2(box.Max.x - barWidth, box.Max.y));
  // The width is kept at least 1 so wrapping always gets a positive width.
  sync(ui, font, fontSize, std::max(1.0f, textBox.GetWidth()));

  boxMin = box.Min;
  boxMax = box.Max;
  // Space is reserved even when the box is clipped or has no height, so the layout after it does
  // not move.
  ImGui::ItemSize(box);
  const ImGuiID id = window->GetID("##output");
  if (size.y <= 0 || !ImGui::ItemAdd(box, id)) return;

  ImGuiIO& io = ImGui::GetIO();
  const float lineHeight = fontSize;
  const float content = static_cast<float>(lines_.size()) * lineHeight;
  maxScroll_ = std::max(0.0f, content - box.GetHeight());
  const bool hovered = ImGui::ItemHoverable(box, id);

  if (hovered && io.MouseWheel != 0) {
    scroll_ -= io.MouseWheel * wheelLines * lineHeight;
    // Scrolling to the bottom resumes following new lines, and stopping anywhere above ends it.
    follow_ = scroll_ >= maxScroll_;
  }
  if (follow_) scroll_ = maxScroll_;
  scroll_ = std::clamp(scroll_, 0.0f, maxScroll_);

  if (content > box.GetHeight()) {
    const ImRect bar(ImVec2(box.Max.x - barWidth, box.Min.y), box.Max);
    // The scrollbar works in whole pixels, so fractions of scroll_ are dropped while it is
    // dragged.
    auto v = static_cast<ImS64>(scroll_);
    if (ImGui::ScrollbarEx(bar, window->GetID("##outputScroll"), ImGuiAxis_Y, &v,
                           static_cast<ImS64>(box.GetHeight()), static_cast<ImS64>(content),
                           ImDrawFlags_RoundCornersAll)) {
      scroll_ = std::clamp(static_cast<float>(v), 0.0f, maxScroll_);
      follow_ = scroll_ >= maxScroll_;
    }
  }

  // Selection with the mouse, copy with the keyboard.
  const ImVec2 origin(textBox.Min.x, textBox.Min.y - scroll_);
  const bool overText = hovered && textBox.Contains(io.MousePos);
  if (overText) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    // A click anywhere sets or clears the panel's keyboard focus, so clicking elsewhere turns off
    // copying.
    focused_ = overText;
    if (overText) {
      const std::size_t at = hitTest(font, fontSize, origin, io.MousePos);
      // Shift+click keeps the old anchor and extends the selection from it.
      if (!io.KeyShift) selAnchor_ = at;
      selCursor_ = at;
      // As the active item, the panel keeps the drag while the button is held, even outside the
      // box.
      ImGui::SetActiveID(id, window);
      ImGui::FocusWindow(window);
    }
  }
  if (ImGui::GetActiveID() == id) {
    if (io.MouseDown[ImGuiMouseButton_Left]) {
      // Dragging above or below the text scrolls one line per frame.
      if (io.MousePos.y < textBox.Min.y) scroll_ = std::max(0.0f, scroll_ - lineHeight);
      if (io.MousePos.y > textBox.Max.y) scroll_ = std::min(maxScroll_, scroll_ + lineHeight);
      follow_ = scroll_ >= maxScroll_;
      selCursor_ = hitTest(font, fontSize, ImVec2(textBox.Min.x, textBox.Min.y - scroll_), io.MousePos);
    } else {
      ImGui::ClearActiveID();
    }
  }
  const ImGuiID active = ImGui::GetActiveID();
  // Shortcuts apply only when no other item is active, so Ctrl+A and Ctrl+C in an editor stay with
  // the editor.
  if (focused_ && io.KeyCtrl && (active == 0 || active == id)) {
    // The false argument ignores repeats of a held key.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_A), false)) {
      selAnchor_ = 0;
      selCursor_ = text_.size();
    }
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C), false) && selAnchor_ != selCursor_)
      ImGui::SetClipboardText(selectedText().c_str());
  }

  ImDrawList& dl = *window->DrawList;
  dl.PushClipRect(textBox.Min, textBox.Max, true);
  drawLines(dl, font, fontSize, ImVec2(textBox.Min.x, textBox.Min.y - scroll_), textBox.Max.y);
  dl.PopClipRect();
}

std::string OutputView::selectedText() const {
  // Both offsets are clamped to the text's length before substr is called.
  const std::size_t a = std::min({selAnchor_, selCursor_, text_.size()});
  const std::size_t b = std::min(std::max(selAnchor_, selCursor_), text_.size());
  return text_.substr(a, b - a);
}

}  // namespace velkor
