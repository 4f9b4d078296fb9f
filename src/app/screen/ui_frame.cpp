#include "app/screen/ui_frame.h"

#include "app/screen/select_address_file.h"
#include "app/screen/send_control.h"
#include "app/screen/ui_actions.h"
#include "app/screen/ui_layout.h"

namespace velkor {

Clickable& clickable(UI& ui, Click c) {
  static constexpr std::array<Clickable UI::*, clickCount> members = {
      &UI::evmBtn,       &UI::solBtn,       &UI::suiBtn,       &UI::aptosBtn,     &UI::testChainEVM,
      &UI::testChainSol, &UI::testChainSUI, &UI::testChainApt, &UI::testBtn,      &UI::sendChainEVM,
      &UI::sendChainSol, &UI::sendChainSUI, &UI::sendChainApt, &UI::selectFileBtn, &UI::sendBtn,
      &UI::stopSendBtn,
  };
  return ui.*members[static_cast<std::size_t>(c)];
}

ClickActions clickActions(UI& ui, AppWindow& window, SenderMaker makeSender) {
  auto generate = [&ui, &window](Chain c) { return [&ui, &window, c] { doGenerate(ui, window, c); }; };
  auto testChain = [&ui](Chain c) { return [&ui, c] { ui.testChain = c; }; };
  auto sendChain = [&ui](Chain c) { return [&ui, c] { ui.sendChain = c; }; };
  return {
      generate(ChainEVM),
      generate(ChainSol),
      generate(ChainSui),
      generate(ChainAptos),
      testChain(ChainEVM),
      testChain(ChainSol),
      testChain(ChainSui),
      testChain(ChainAptos),
      [&ui] { doTest(ui); },
      sendChain(ChainEVM),
      sendChain(ChainSol),
      sendChain(ChainSui),
      sendChain(ChainAptos),
      [&ui, &window] { selectAddressFile(ui, window); },
      [&ui, &window, makeSender] { doBatchSend(ui, window, makeSender); },
      [&ui, &window] { doStopSend(ui, window); },
  };
}

void drainClicks(UI& ui, const ClickActions& actions) {
  for (std::size_t i = 0; i < clickCount; ++i) {
    Clickable& c = clickable(ui, static_cast<Click>(i));
    while (c.take()) actions[i]();
  }
}

bool hasPendingClicks(UI& ui) {
  for (std::size_t i = 0; i < clickCount; ++i)
    if (clickable(ui, static_cast<Click>(i)).hasPending()) return true;
  return false;
}

void frame(UI& ui, const ClickActions& actions) {
  drainClicks(ui, actions);
  layout(ui);
}

}  // namespace velkor
