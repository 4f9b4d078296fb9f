// The frame loop's click handling: queued clicks run in the fixed order of the
// UI record, one action per click, before the screen is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/screen/ui_strings.h"
#include "frame_harness.h"

namespace velkor::testing {
namespace {

TEST(ClickDrain, ClicksRunInRecordOrderNotInTheOrderMade) {
  FrameHarness h;
  std::vector<Click> ran;
  Chain chainAtSend = ChainEVM;
  for (std::size_t i = 0; i < clickCount; ++i) {
    h.actions[i] = [&ran, &h, i, &chainAtSend, inner = h.actions[i]] {
      ran.push_back(static_cast<Click>(i));
      if (static_cast<Click>(i) == Click::sendBtn) chainAtSend = h.ui().sendChain;
      if (inner) inner();
    };
  }
  // Made in this order before one frame: Send, then the Sol chain, then the
  // key-check chain SUI and the EVM generation.
  clickable(h.ui(), Click::sendBtn).push();
  clickable(h.ui(), Click::sendChainSol).push();
  clickable(h.ui(), Click::testChainSUI).push();
  clickable(h.ui(), Click::evmBtn).push();
  h.frame();

  EXPECT_EQ(ran, (std::vector<Click>{Click::evmBtn, Click::testChainSUI, Click::sendChainSol, Click::sendBtn}));
  EXPECT_EQ(chainAtSend, ChainSol) << "the send must start on the chain chosen in the same frame";
  EXPECT_EQ(h.ui().testChain, ChainSui);
  EXPECT_FALSE(hasPendingClicks(h.ui()));
}

TEST(ClickDrain, EachClickRunsItsActionOnceWithinTheFrame) {
  FrameHarness h;
  int tests = 0;
  h.actions[static_cast<std::size_t>(Click::testBtn)] = [&tests] { ++tests; };
  for (int i = 0; i < 3; ++i) clickable(h.ui(), Click::testBtn).push();
  h.frame();
  EXPECT_EQ(tests, 3);
  h.frame();
  EXPECT_EQ(tests, 3) << "a drained click must not run again";
}

TEST(ChainRows, AClickHighlightsTheChoiceInTheFrameThatHandlesIt) {
  FrameHarness h;
  h.frame();
  UI& ui = h.ui();
  auto colour = [&h](const Clickable& c) {
    return h.fillColour(c.rectMin, c.rectMax, {colors::choiceSelected, colors::choiceOther});
  };
  EXPECT_EQ(colour(ui.testChainEVM), colors::choiceSelected);
  for (const Clickable* c : {&ui.testChainSol, &ui.testChainSUI, &ui.testChainApt})
    EXPECT_EQ(colour(*c), colors::choiceOther);

  h.click(ui.testChainSUI);
  EXPECT_EQ(ui.testChain, ChainSui);
  EXPECT_EQ(colour(ui.testChainSUI), colors::choiceSelected);
  EXPECT_EQ(colour(ui.testChainEVM), colors::choiceOther);
  EXPECT_EQ(ui.sendChain, ChainEVM) << "the send row's choice is its own";

  clickable(ui, Click::sendChainApt).push();
  h.frame();
  EXPECT_EQ(ui.sendChain, ChainAptos);
  EXPECT_EQ(ui.testChain, ChainSui) << "the key-check row's choice is its own";
  EXPECT_EQ(colour(ui.testChainSUI), colors::choiceSelected);
}

TEST(Screen, FirstFrameShowsThePlaceholder) {
  FrameHarness h;
  h.frame();
  EXPECT_EQ(h.ui().outputView.text(), outputPlaceholder);
  ASSERT_EQ(h.ui().outputView.lines().size(), 1u);
}

TEST(Screen, EnterInTheCountFieldDoesNotGenerate) {
  FrameHarness h;
  h.frame();
  UI& ui = h.ui();
  h.click(ui.countEdit.rectMin, ui.countEdit.rectMax);
  h.typeText("3");
  h.pressKey(ImGuiKey_Enter);
  h.frame();
  EXPECT_EQ(ui.countEdit.text, "3");
  EXPECT_EQ(ui.outputText(), outputPlaceholder);
  EXPECT_FALSE(hasPendingClicks(ui));
}

TEST(Screen, KeyEditorsKeepTheTypedTextButDrawBullets) {
  FrameHarness h;
  h.frame();
  UI& ui = h.ui();
  h.click(ui.testPrivEdit.rectMin, ui.testPrivEdit.rectMax);
  h.typeText("abc");
  EXPECT_EQ(ui.testPrivEdit.text, "abc");
  const ImFontGlyph* mask = ui.theme->masked->FindGlyph('*');
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->Codepoint, 0x2022u);
  EXPECT_NE(ui.theme->body->FindGlyph('*')->Codepoint, 0x2022u);
}

}  // namespace
}  // namespace velkor::testing
