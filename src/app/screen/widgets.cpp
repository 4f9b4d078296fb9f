#include "app/screen/widgets.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <string>

namespace velkor {
namespace {

// The toolkit's usual feedback: lighter while hovered, darker while pressed.
ImU32 feedback(ImU32 color, bool hovered, bool held) {
  ImVec4 c = ImGui::ColorConvertU32ToFloat4(color);
  const float k = held ? 0.85f : hovered ? 1.1f : 1.0f;
  c.x = ImMin(c.x * k, 1.0f);
  c.y = ImMin(c.y * k, 1.0f);
  c.z = ImMin(c.z * k, 1.0f);
  return ImGui::ColorConvertFloat4ToU32(c);
}

}  // namespace

void label(const Theme& theme, std::string_view text) {
  ImGui::PushFont(theme.body);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopFont();
}

void inlineLabel(const Theme& theme, std::string_view text) {
  ImGui::PushFont(theme.body);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopFont();
  ImGui::SameLine(0, 0);
}

void editor(const Theme& theme, Editor& e, std::string_view hint, float width) {
  ImGuiInputTextFlags flags = 0;
  if (e.readOnly) flags |= ImGuiInputTextFlags_ReadOnly;
  if (e.submitOnEnter) flags |= ImGuiInputTextFlags_EnterReturnsTrue;  // the submit is not acted on
  if (e.masked) flags |= ImGuiInputTextFlags_Password;
  ImGui::PushFont(e.masked ? theme.masked : theme.body);
  ImGui::PushID(&e);
  ImGui::SetNextItemWidth(width > 0 ? width : -FLT_MIN);
  const std::string h(hint);
  ImGui::InputTextWithHint("##editor", h.c_str(), &e.text, flags);
  e.rectMin = ImGui::GetItemRectMin();
  e.rectMax = ImGui::GetItemRectMax();
  ImGui::PopID();
  ImGui::PopFont();
}

Widget button(const Theme& theme, Clickable& c, std::string_view caption, ImU32 background, float width) {
  const ImFont& font = *theme.button;
  const ImVec2 text = font.CalcTextSizeA(font.FontSize, FLT_MAX, 0, caption.data(), caption.data() + caption.size());
  const ImVec2 inset(theme.px(sizes::buttonInsetXDp), theme.px(sizes::buttonInsetYDp));
  const ImVec2 size(width > 0 ? width : text.x + 2 * inset.x, text.y + 2 * inset.y);
  return {size, [&theme, &c, caption, background, size, text] {
            ImGuiWindow* window = ImGui::GetCurrentWindow();
            const ImVec2 pos = window->DC.CursorPos;
            const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
            ImGui::PushID(&c);
            const ImGuiID id = window->GetID("##button");
            ImGui::PopID();
            ImGui::ItemSize(bb);
            c.rectMin = bb.Min;
            c.rectMax = bb.Max;
            if (!ImGui::ItemAdd(bb, id)) return;
            bool hovered = false, held = false;
            if (ImGui::ButtonBehavior(bb, id, &hovered, &held)) c.push();
            ImDrawList& dl = *window->DrawList;
            dl.AddRectFilled(bb.Min, bb.Max, feedback(background, hovered, held), theme.px(sizes::buttonRadiusDp));
            const ImVec2 at(bb.Min.x + (size.x - text.x) * 0.5f, bb.Min.y + (size.y - text.y) * 0.5f);
            dl.AddText(theme.button, theme.button->FontSize, at, colors::contrastForeground, caption.data(),
                       caption.data() + caption.size());
          }};
}

Widget leftInset(const Theme& theme, float dp, Widget w) {
  const float inset = theme.px(dp);
  return {ImVec2(w.size.x + inset, w.size.y), [inset, draw = std::move(w.draw)] {
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + inset);
            draw();
          }};
}

void centredRow(std::span<const Widget> children) {
  float total = 0;
  for (const Widget& w : children) total += w.size.x;
  const float spare = ImGui::GetContentRegionAvail().x - total;
  const float start = ImGui::GetCursorPosX() + ImMax(0.0f, spare * 0.5f);
  bool first = true;
  for (const Widget& w : children) {
    if (first) {
      ImGui::SetCursorPosX(start);
    } else {
      ImGui::SameLine(0, 0);
    }
    first = false;
    w.draw();
  }
}

void gap(const Theme& theme, float dp) {
  if (dp > 0) ImGui::Dummy(ImVec2(0, theme.px(dp)));
}

}  // namespace velkor
