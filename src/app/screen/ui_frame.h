// One frame of the frame loop, between the toolkit's NewFrame and Render:
// run the actions of the pending clicks in their fixed order, then lay out the
// whole screen from the UI record.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>

#include "app/screen/app_window.h"
#include "app/screen/ui.h"
#include "batch/sender_factory.h"

namespace velkor {

// The 16 clickables, in the order their clicks are handled (the order of the
// UI record).
enum class Click : std::size_t {
  evmBtn, solBtn, suiBtn, aptosBtn,
  testChainEVM, testChainSol, testChainSUI, testChainApt, testBtn,
  sendChainEVM, sendChainSol, sendChainSUI, sendChainApt,
  selectFileBtn, sendBtn, stopSendBtn,
};
inline constexpr std::size_t clickCount = 16;

using ClickAction = std::function<void()>;
using ClickActions = std::array<ClickAction, clickCount>;

Clickable& clickable(UI& ui, Click c);
// The action of each clickable, indexed by Click. `makeSender` empty: the
// chains' real senders.
ClickActions clickActions(UI& ui, AppWindow& window, SenderMaker makeSender = {});

// For each clickable in turn, while it has a pending click, runs its action once.
void drainClicks(UI& ui, const ClickActions& actions);
// True when a click waits for the next frame.
bool hasPendingClicks(UI& ui);
// drainClicks, then layout.
void frame(UI& ui, const ClickActions& actions);

}  // namespace velkor
