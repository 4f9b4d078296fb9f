// The screen's widgets in the theme's style, and the few layout helpers the
// rows need: fixed children of known size, left insets, centred groups.
#pragma once

#include <imgui.h>

#include <functional>
#include <span>
#include <string_view>

#include "app/screen/clickable.h"
#include "app/screen/editor.h"
#include "app/screen/theme.h"

namespace velkor {

// A child of a row: its natural size and how to draw it at the cursor.
struct Widget {
  ImVec2 size;
  std::function<void()> draw;
};

// Start-aligned text wrapped at the available width.
void label(const Theme& theme, std::string_view text);
// Unwrapped text on an editor's baseline; the next widget follows on its line.
void inlineLabel(const Theme& theme, std::string_view text);
// A single-line editor `width` pixels wide (the available width when 0).
void editor(const Theme& theme, Editor& e, std::string_view hint, float width = 0);
// A filled button; pushes a click into `c` when the toolkit reports one.
// `width` 0 means the caption's natural width plus the inner inset.
Widget button(const Theme& theme, Clickable& c, std::string_view caption,
              ImU32 background = colors::contrastBackground, float width = 0);

// Draws `w` with `dp` of empty space on its left.
Widget leftInset(const Theme& theme, float dp, Widget w);
// Draws the widgets side by side, the group centred in the available width.
void centredRow(std::span<const Widget> children);
// Empty space of `dp` above the next row.
void gap(const Theme& theme, float dp);

}  // namespace velkor
