// The main screen: every row, drawn from the UI record each frame.
#pragma once

#include <span>
#include <string_view>

#include "app/screen/clickable.h"
#include "app/screen/ui.h"

namespace velkor {

// One button of a choice row.
struct buttonChoice {
  Clickable* clickable;
  std::string_view label;
  bool selected;
};

// The whole screen, filling the display.
void layout(UI& ui);

// The generation row: EVM, Sol, SUI, APTOS, centred as a group.
void generateButtons(UI& ui);
// The key-check chain row, from testChain.
void indexChainButtons(UI& ui);
// A chain row "EVM", "Sol", "SUI", "APTOS" on the four clickables in that
// order, the one of `selected` highlighted.
void chainButtons(UI& ui, Chain selected, Clickable& evm, Clickable& sol, Clickable& sui, Clickable& aptos);
// Draws the choices as one centred row: the selected one green, the others grey.
void selectButtons(UI& ui, std::span<const buttonChoice> choices);

}  // namespace velkor
