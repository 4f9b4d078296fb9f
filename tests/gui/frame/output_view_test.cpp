// The output panel: follows the newest line at the bottom, keeps the user's
// scroll position elsewhere, wraps Chinese text, copies a selection, and draws
// only what is visible of a long log.
#include <gtest/gtest.h>

#include <string>

#include "app/screen/text_wrap.h"
#include "frame_harness.h"

namespace velkor::testing {
namespace {

std::string numberedLines(int n, const std::string& prefix = "line ") {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i > 0) s += '\n';
    s += prefix + std::to_string(i);
  }
  return s;
}

ImVec2 centre(const OutputView& v) {
  return ImVec2((v.boxMin.x + v.boxMax.x) * 0.5f, (v.boxMin.y + v.boxMax.y) * 0.5f);
}

TEST(OutputPanel, FollowsTheNewestLineOnlyWhileAtTheBottom) {
  FrameHarness h;
  UI& ui = h.ui();
  const OutputView& view = ui.outputView;
  ui.setOutput(numberedLines(50));
  h.frame();
  // The first frame after setOutput must already sit at the bottom.
  ASSERT_GT(view.maxScroll(), 0) << "50 lines must not fit the panel";
  EXPECT_EQ(view.scroll(), view.maxScroll()) << "a new report shows its newest line";

  ui.appendOutput("appended 1");
  h.frame();
  EXPECT_EQ(view.scroll(), view.maxScroll());

  // Two wheel lines up, which leaves the bottom and stops the panel from following.
  h.wheel(centre(view), 2);  // the user scrolls up to read
  const float reading = view.scroll();
  EXPECT_LT(reading, view.maxScroll());
  ui.appendOutput("appended 2");
  h.frame();
  EXPECT_EQ(view.scroll(), reading) << "new lines must not pull the reader away";

  // A scroll far past the end is clamped at the bottom, and following resumes.
  h.wheel(centre(view), -1000);  // back to the bottom
  ui.appendOutput("appended 3");
  h.frame();
  EXPECT_EQ(view.scroll(), view.maxScroll());
}

TEST(OutputPanel, DragSelectsAndCtrlCCopiesTheExactText) {
  FrameHarness h;
  UI& ui = h.ui();
  const OutputView& view = ui.outputView;
  ui.setOutput("alpha one\nbeta two\ngamma");
  h.frame();
  const float lineHeight = ui.theme->body->FontSize;
  const ImVec2 start(view.boxMin.x + 1, view.boxMin.y + lineHeight * 0.5f);
  const ImVec2 end(view.boxMax.x - 40, view.boxMin.y + lineHeight * 1.5f);  // past the end of line 2
  h.drag(start, end);
  EXPECT_EQ(view.selectedText(), "alpha one\nbeta two");
  h.pressKey(ImGuiKey_C, true);
  EXPECT_STREQ(ImGui::GetClipboardText(), "alpha one\nbeta two");

  // Ctrl+A selects the whole log, so the next copy includes "gamma".
  h.pressKey(ImGuiKey_A, true);
  h.pressKey(ImGuiKey_C, true);
  EXPECT_STREQ(ImGui::GetClipboardText(), "alpha one\nbeta two\ngamma");
}

TEST(OutputPanel, AppendedLinesWrapAsTheWholeLogWould) {
  FrameHarness h;
  UI& ui = h.ui();
  const OutputView& view = ui.outputView;
  const std::string longLine(40, 'x');
  ui.setOutput("批量发送任务已启动。真实链上交易不可撤销，请确认私钥、接收地址文件和数量无误。");
  h.frame();
  for (int i = 0; i < 20; ++i) {
    // Every third append is three 40-character runs joined by spaces, wide enough to wrap; the
    // others are short Chinese lines.
    ui.appendOutput(i % 3 == 0 ? longLine + " " + longLine + " " + longLine : "第 " + std::to_string(i) + " 行");
    if (i % 4 == 0) h.frame();  // several appends may arrive between frames
  }
  h.frame();
  ASSERT_EQ(view.text(), ui.outputText());
  std::vector<VisualLine> fresh;
  // The wrap width is the box less the scrollbar, the width the panel itself wraps to.
  const float width = view.boxMax.x - view.boxMin.x - ImGui::GetStyle().ScrollbarSize;
  wrapText(*ui.theme->body, ui.theme->body->FontSize, view.text(), 0, width, fresh);
  // Lines wrapped append by append must match one wrap of the whole text, edge for edge.
  ASSERT_EQ(view.lines().size(), fresh.size());
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(view.lines()[i].begin, fresh[i].begin) << i;
    EXPECT_EQ(view.lines()[i].end, fresh[i].end) << i;
  }
}

TEST(OutputPanel, HundredThousandLinesDrawOnlyTheVisibleOnes) {
  FrameHarness h;
  UI& ui = h.ui();
  h.frame();
  // Vertex count of a frame showing only the placeholder, taken as the baseline.
  const int base = ImGui::GetDrawData()->TotalVtxCount;
  ui.setOutput(numberedLines(100000, "发送成功 0x0123456789abcdef0123456789abcdef01234567 #"));
  h.frame();
  ui.appendOutput("批量发送完成。");
  h.frame();
  // 100001 visual lines means none of the numbered lines wrapped at the panel's width.
  EXPECT_EQ(ui.outputView.lines().size(), 100001u);
  // A handful of visible lines add a few thousand vertices; all of them
  // would add millions.
  EXPECT_LT(ImGui::GetDrawData()->TotalVtxCount - base, 5000);
}

TEST(TextWrap, LinesFitTheWidthAndClosingPunctuationNeverStartsOne) {
  FrameHarness h;
  const ImFont& font = *h.ui().theme->body;
  const std::string text =
      "已选择接收地址文件：/home/用户/接收地址.txt\n"
      "发送前预检失败：接收地址文件没有有效地址。正在停止发送，当前交易返回后将不再继续后续地址。"
      "批量发送任务已启动。真实链上交易不可撤销，请确认私钥、接收地址文件和数量无误。\n\n"
      "EVM 地址生成完成，目录：/tmp/a very long folder name with spaces/EVM";
  // Widths from 60 to 493 in steps of 7, so many different break points are tried.
  for (float width = 60; width < 500; width += 7) {
    std::vector<VisualLine> lines;
    wrapText(font, font.FontSize, text, 0, width, lines);
    std::size_t covered = 0;
    for (const VisualLine& l : lines) {
      const std::string_view s(text.data() + l.begin, l.end - l.begin);
      // Half a pixel of slack allows for rounding in the measured width.
      EXPECT_LE(font.CalcTextSizeA(font.FontSize, FLT_MAX, 0, s.data(), s.data() + s.size()).x, width + 0.5f)
          << "width " << width << ": " << s;
      for (std::string_view p : {"。", "，", "、", "："})
        if (l.begin > 0 && text[l.begin - 1] != '\n') EXPECT_FALSE(s.starts_with(p)) << "width " << width << ": " << s;
      // Nothing but the blanks at a wrap and the line feeds is left out.
      for (std::size_t i = covered; i < l.begin; ++i) EXPECT_TRUE(text[i] == ' ' || text[i] == '\n') << i;
      covered = l.end;
    }
    // Every byte up to the end was either placed on a line or skipped as a blank or a line feed.
    EXPECT_EQ(covered, text.size());
  }
}

}  // namespace
}  // namespace velkor::testing
