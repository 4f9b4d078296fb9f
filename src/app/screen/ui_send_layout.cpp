#include "app/screen/ui_send_layout.h"

#include <imgui.h>

#include <string>

#include "app/screen/ui_layout.h"
#include "app/screen/ui_strings.h"
#include "app/screen/widgets.h"

namespace velkor {

void batchSendLayout(UI& ui) {
  const Theme& t = *ui.theme;
  gap(t, 16);
  label(t, text::sendHeading);
  gap(t, 8);
  chainButtons(ui, ui.sendChain, ui.sendChainEVM, ui.sendChainSol, ui.sendChainSUI, ui.sendChainApt);
  gap(t, 8);
  {  // the chosen chain's own endpoint; its hint names the built-in one
    inlineLabel(t, text::endpointCaption);
    editor(t, ui.sendRpcEdit(), std::string(text::builtInEndpointHint) + DefaultRPCURL(ui.sendChain));
  }
  gap(t, 6);
  editor(t, ui.sendPrivEdit, text::sendKeyHint);
  gap(t, 6);
  {  // the path takes what the chooser button leaves
    const Widget choose = leftInset(t, 8, button(t, ui.selectFileBtn, text::selectFileButton));
    editor(t, ui.sendFileEdit, text::sendFileHint, ImGui::GetContentRegionAvail().x - choose.size.x);
    ImGui::SameLine(0, 0);
    choose.draw();
  }
  gap(t, 6);
  {  // two halves; the second starts with its inset
    const float half = ImGui::GetContentRegionAvail().x * 0.5f;
    editor(t, ui.sendAmountEdit, text::amountHint, half);
    ImGui::SameLine(0, t.px(8));
    editor(t, ui.sendSuiObjectEdit, text::suiObjectHint, half - t.px(8));
  }
  gap(t, 8);
  {
    const Widget stop = leftInset(t, 8, button(t, ui.stopSendBtn, text::stopButton));
    const std::string_view caption = ui.isSending() ? text::sendingButton : text::sendButton;
    button(t, ui.sendBtn, caption, colors::contrastBackground, ImGui::GetContentRegionAvail().x - stop.size.x).draw();
    ImGui::SameLine(0, 0);
    stop.draw();
  }
}

}  // namespace velkor
