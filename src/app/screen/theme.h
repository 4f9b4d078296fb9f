// The material-style theme: palette, text sizes and fonts used by every widget.
#pragma once

#include <imgui.h>

namespace velkor {

struct Theme {
  float scale = 1.0f;  // pixels per dp (the window's content scale)
  ImFont* body = nullptr;    // text size 16sp: labels, editors, the log
  ImFont* button = nullptr;  // 14sp: button captions
  ImFont* masked = nullptr;  // body size, with '*' drawn as "•": key editors

  float px(float dp) const { return dp * scale; }
};

namespace colors {
inline constexpr ImU32 rgb(unsigned r, unsigned g, unsigned b, unsigned a = 255) {
  return IM_COL32(r, g, b, a);
}
inline constexpr ImU32 foreground = rgb(0, 0, 0);
inline constexpr ImU32 background = rgb(255, 255, 255);
inline constexpr ImU32 contrastBackground = rgb(63, 81, 181);
inline constexpr ImU32 contrastForeground = rgb(255, 255, 255);
inline constexpr ImU32 hint = rgb(0, 0, 0, 187);
inline constexpr ImU32 selection = rgb(63, 81, 181, 96);
inline constexpr ImU32 choiceSelected = rgb(0, 120, 70);
inline constexpr ImU32 choiceOther = rgb(180, 180, 180);
}  // namespace colors

namespace sizes {
inline constexpr float textSp = 16.0f;
inline constexpr float buttonTextSp = 14.0f;
inline constexpr float buttonRadiusDp = 4.0f;
inline constexpr float buttonInsetYDp = 10.0f;
inline constexpr float buttonInsetXDp = 12.0f;
inline constexpr float windowWidthDp = 780.0f;
inline constexpr float windowHeightDp = 760.0f;
}  // namespace sizes

// Colours and spacing of the theme applied to ImGui's style.
void applyTheme(const Theme& theme, ImGuiStyle& style);

}  // namespace velkor
