#include "app/ui.h"

#include "core/text.h"

namespace velkor {

UI::UI(std::shared_ptr<const Theme> t) : theme(std::move(t)) {
  countEdit.submitOnEnter = true;
  testPrivEdit.masked = true;
  sendPrivEdit.masked = true;
  sendFileEdit.readOnly = true;
}

void UI::setOutput(std::string text) {
  std::lock_guard lock(outputMutex);
  output = std::move(text);
  ++outputResets;
}

void UI::appendOutput(std::string_view line) {
  std::lock_guard lock(outputMutex);
  if (trimSpace(output).empty() || output == outputPlaceholder) {
    output.assign(line);
    ++outputResets;
    return;
  }
  output += '\n';  // the string grows geometrically: an append costs O(line), amortised
  output += line;
}

std::string UI::outputText() const {
  std::lock_guard lock(outputMutex);
  return output;
}

OutputChange UI::readOutput(OutputCursor& cursor, std::string& into) const {
  std::lock_guard lock(outputMutex);
  if (cursor.resets == outputResets) {
    if (cursor.length == output.size()) return OutputChange::None;
    into.append(output, cursor.length);
    cursor.length = output.size();
    return OutputChange::Appended;
  }
  into = output;
  cursor = {outputResets, output.size()};
  return OutputChange::Replaced;
}

bool UI::isSending() const {
  std::lock_guard lock(outputMutex);
  return sendRunning;
}

bool UI::startSending(Context::CancelFunc cancel) {
  std::lock_guard lock(outputMutex);
  if (sendRunning) return false;
  sendRunning = true;
  sendCancel = std::move(cancel);
  return true;
}

void UI::stopSending() {
  std::lock_guard lock(outputMutex);
  sendRunning = false;
  sendCancel = nullptr;
}

bool UI::cancelSending() {
  Context::CancelFunc cancel;
  {
    std::lock_guard lock(outputMutex);
    if (!sendRunning || !sendCancel) return false;
    cancel = sendCancel;
  }
  cancel();
  return true;
}

}  // namespace velkor
