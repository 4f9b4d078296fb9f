// Row 3 of the send panel: "RPC：" and an endpoint editor per chain, whose
// hint names the chain's built-in endpoint.
#include <gtest/gtest.h>

#include <string>

#include "frame_harness.h"

namespace velkor::testing {
namespace {

// The whole row as drawn: caption, then the editor's text or its hint
// (spaces draw no glyph, so they are not read back).
std::string rowText(const FrameHarness& h, const Editor& e) {
  return h.textDrawnIn(ImVec2(0, e.rectMin.y), ImVec2(e.rectMax.x, e.rectMax.y));
}

std::string builtInRow(Chain chain) { return "RPC：已内置" + DefaultRPCURL(chain); }

TEST(EndpointRow, UntouchedItReadsAsTheBuiltInEndpointOfTheChosenChain) {
  FrameHarness h;
  h.frame();
  UI& ui = h.ui();
  const struct {
    Click button;
    Chain chain;
  } choices[] = {{Click::sendChainSol, ChainSol}, {Click::sendChainApt, ChainAptos},
                 {Click::sendChainSUI, ChainSui}, {Click::sendChainEVM, ChainEVM}};
  EXPECT_EQ(rowText(h, ui.sendRpcEdit()), builtInRow(ChainEVM));
  for (const auto& c : choices) {
    SCOPED_TRACE(Label(c.chain));
    clickable(ui, c.button).push();
    h.frame();  // the frame that handles the click draws the new chain's row
    EXPECT_EQ(rowText(h, ui.sendRpcEdit()), builtInRow(c.chain));
  }
}

TEST(EndpointRow, EachChainKeepsTheTextTypedForIt) {
  FrameHarness h;
  h.frame();
  UI& ui = h.ui();
  auto typeInto = [&](Editor& e, const char* text) {
    h.click(e.rectMin, e.rectMax);
    h.typeText(text);
    h.frame();
  };
  typeInto(ui.sendRpcEdit(), "http://127.0.0.1:8545");
  EXPECT_EQ(ui.sendRpcEdits[0].text, "http://127.0.0.1:8545");

  h.click(ui.sendChainSol);
  EXPECT_EQ(ui.sendRpcEdit().text, "") << "Sol starts empty";
  EXPECT_EQ(rowText(h, ui.sendRpcEdit()), builtInRow(ChainSol));
  typeInto(ui.sendRpcEdit(), "https://sol.example.org");

  h.click(ui.sendChainEVM);
  EXPECT_EQ(rowText(h, ui.sendRpcEdit()), "RPC：http://127.0.0.1:8545");
  h.click(ui.sendChainSol);
  EXPECT_EQ(rowText(h, ui.sendRpcEdit()), "RPC：https://sol.example.org");
  EXPECT_EQ(ui.sendRpcEdits[0].text, "http://127.0.0.1:8545");
  EXPECT_EQ(ui.sendRpcEdits[1].text, "https://sol.example.org");
  EXPECT_EQ(ui.sendRpcEdits[2].text, "");
  EXPECT_EQ(ui.sendRpcEdits[3].text, "");
}

}  // namespace
}  // namespace velkor::testing
