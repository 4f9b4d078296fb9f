#include "app/screen/ui_layout.h"

#include <imgui_internal.h>

#include <array>
#include <vector>

#include "app/screen/ui_send_layout.h"
#include "app/screen/ui_strings.h"
#include "app/screen/widgets.h"

namespace velkor {
namespace {

constexpr float marginDp = 16;

void outputPanel(UI& ui) {
  ImGui::PushFont(ui.theme->body);
  ui.outputView.draw(ui, ImGui::GetContentRegionAvail());
  ImGui::PopFont();
}

}  // namespace

void generateButtons(UI& ui) {
  const Theme& t = *ui.theme;
  const std::array<Widget, 4> row = {
      button(t, ui.evmBtn, facts(ChainEVM).label),
      leftInset(t, 8, button(t, ui.solBtn, facts(ChainSol).label)),
      leftInset(t, 8, button(t, ui.suiBtn, facts(ChainSui).label)),
      leftInset(t, 8, button(t, ui.aptosBtn, facts(ChainAptos).label)),
  };
  centredRow(row);
}

void selectButtons(UI& ui, std::span<const buttonChoice> choices) {
  const Theme& t = *ui.theme;
  std::vector<Widget> row;
  row.reserve(choices.size());
  for (const buttonChoice& c : choices) {
    Widget b = button(t, *c.clickable, c.label, c.selected ? colors::choiceSelected : colors::choiceOther);
    row.push_back(row.empty() ? std::move(b) : leftInset(t, 6, std::move(b)));
  }
  centredRow(row);
}

void chainButtons(UI& ui, Chain selected, Clickable& evm, Clickable& sol, Clickable& sui, Clickable& aptos) {
  const std::array<Clickable*, 4> clickables = {&evm, &sol, &sui, &aptos};
  std::array<buttonChoice, 4> choices{};
  for (std::size_t i = 0; i < choices.size(); ++i)
    choices[i] = {clickables[i], kChainTable[i].label, selected == kChainTable[i].chain};
  selectButtons(ui, choices);
}

void indexChainButtons(UI& ui) {
  chainButtons(ui, ui.testChain, ui.testChainEVM, ui.testChainSol, ui.testChainSUI, ui.testChainApt);
}

void layout(UI& ui) {
  const Theme& t = *ui.theme;
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(t.px(marginDp), t.px(marginDp)));
  ImGui::Begin("##main", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleVar();

  label(t, text::countCaption);
  editor(t, ui.countEdit, text::countHint);
  gap(t, 12);
  generateButtons(ui);
  gap(t, 16);
  label(t, text::keyCheckHeading);
  gap(t, 8);
  indexChainButtons(ui);
  gap(t, 8);
  label(t, text::keyCaption);
  editor(t, ui.testPrivEdit, text::keyHint);
  gap(t, 4);
  label(t, text::addressCaption);
  editor(t, ui.testAddrEdit, text::addressHint);
  gap(t, 8);
  button(t, ui.testBtn, text::testButton, colors::contrastBackground, ImGui::GetContentRegionAvail().x).draw();
  batchSendLayout(ui);
  gap(t, 12);
  label(t, text::outputCaption);
  gap(t, 4);
  outputPanel(ui);

  ImGui::End();
}

}  // namespace velkor
