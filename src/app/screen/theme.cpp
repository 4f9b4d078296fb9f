#include "app/screen/theme.h"

namespace velkor {

void applyTheme(const Theme& theme, ImGuiStyle& style) {
  style = ImGuiStyle();
  ImGui::StyleColorsLight(&style);
  auto color = [](ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); };
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = color(colors::foreground);
  c[ImGuiCol_TextDisabled] = color(colors::hint);
  c[ImGuiCol_WindowBg] = color(colors::background);
  c[ImGuiCol_ChildBg] = color(colors::background);
  c[ImGuiCol_TextSelectedBg] = color(colors::selection);
  // Editors have no border or background of their own.
  c[ImGuiCol_FrameBg] = c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_NavHighlight] = ImVec4(0, 0, 0, 0);

  style.WindowPadding = ImVec2(0, 0);
  style.WindowBorderSize = 0;
  style.WindowRounding = 0;
  style.FrameBorderSize = 0;
  style.FramePadding = ImVec2(0, theme.px(2));
  style.ItemSpacing = ImVec2(0, 0);
  style.ItemInnerSpacing = ImVec2(0, 0);
  style.FrameRounding = theme.px(sizes::buttonRadiusDp);
  style.ScrollbarSize = theme.px(10);
  style.ScrollbarRounding = theme.px(4);
  style.GrabMinSize = theme.px(16);
}

}  // namespace velkor
