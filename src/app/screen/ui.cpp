#include "app/screen/ui.h"

#include "core/text.h"

namespace velkor {
namespace {

// Set between a running task's lines and the report of another action.
constexpr std::string_view reportSeparator = "------------------------------";

}  // namespace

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
  liveLines_ = {};
}

bool UI::blankLocked() const { return trimSpace(output).empty() || output == outputPlaceholder; }

void UI::appendLocked(std::string_view line) {
  if (blankLocked()) {
    output.assign(line);
    ++outputResets;
    liveLines_ = {};
    return;
  }
  output += '\n';  // the string grows geometrically: an append costs O(line), amortised
  output += line;
}

void UI::appendOutput(std::string_view line) {
  std::lock_guard lock(outputMutex);
  appendLocked(line);
}

void UI::report(std::string_view text) {
  std::lock_guard lock(outputMutex);
  if (sendRunning || generationRunning) {
    appendLocked(reportSeparator);
    appendLocked(text);
    return;
  }
  output.assign(text);
  ++outputResets;
  liveLines_ = {};
}

void UI::openLiveLine(LiveLine which, std::string_view line) {
  std::lock_guard lock(outputMutex);
  const bool otherRuns = which == LiveLine::preflight ? generationRunning : sendRunning;
  if (otherRuns && !blankLocked()) {
    appendLocked(reportSeparator);
    output += '\n';
  } else {
    output.clear();
    ++outputResets;
    liveLines_ = {};
  }
  liveLines_[static_cast<std::size_t>(which)] = LogSpan{output.size(), line.size()};
  output += line;
}

void UI::replaceLiveLocked(LiveLine which, std::string_view text) {
  auto& span = liveLines_[static_cast<std::size_t>(which)];
  if (!span) {
    appendLocked(reportSeparator);
    output += '\n';
    span = LogSpan{output.size(), 0};
    output += text;  // a pure append: readers copy just the tail
    span->length = text.size();
    return;
  }
  output.replace(span->offset, span->length, text);
  for (auto& other : liveLines_)
    if (other && other->offset > span->offset) other->offset = other->offset - span->length + text.size();
  span->length = text.size();
  ++outputResets;
}

void UI::updateLiveLine(LiveLine which, std::string_view line) {
  std::lock_guard lock(outputMutex);
  replaceLiveLocked(which, line);
}

void UI::closeLiveLine(LiveLine which, std::string_view text) {
  std::lock_guard lock(outputMutex);
  replaceLiveLocked(which, text);
  liveLines_[static_cast<std::size_t>(which)].reset();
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

bool UI::startSending(Context::CancelFunc cancel, Context::CancelFunc abandon) {
  std::lock_guard lock(outputMutex);
  if (sendRunning) return false;
  sendRunning = true;
  sendInPreflight = true;
  sendStopAsked = false;
  sendCancel = std::move(cancel);
  sendAbandon = std::move(abandon);
  return true;
}

void UI::preflightPassed() {
  std::lock_guard lock(outputMutex);
  sendInPreflight = false;
}

void UI::stopSending() {
  std::lock_guard lock(outputMutex);
  sendRunning = false;
  sendInPreflight = false;
  sendCancel = nullptr;
  sendAbandon = nullptr;
}

SendPhase UI::cancelSending(std::string_view runningNotice, std::string_view abandonNotice) {
  Context::CancelFunc cancel;
  SendPhase phase = SendPhase::idle;
  {
    std::lock_guard lock(outputMutex);
    if (!sendRunning || !sendCancel) return SendPhase::idle;
    cancel = sendCancel;
    phase = sendInPreflight ? SendPhase::preflight : SendPhase::running;
    if (phase == SendPhase::running && sendStopAsked && sendAbandon) {
      cancel = sendAbandon;
      appendLocked(abandonNotice);
    } else if (phase == SendPhase::running) {
      appendLocked(runningNotice);
    }
    sendStopAsked = true;
  }
  cancel();
  return phase;
}

bool UI::isGenerating() const {
  std::lock_guard lock(outputMutex);
  return generationRunning;
}

bool UI::startGenerating() {
  std::lock_guard lock(outputMutex);
  if (generationRunning) return false;
  generationRunning = true;
  return true;
}

void UI::stopGenerating() {
  std::lock_guard lock(outputMutex);
  generationRunning = false;
}

}  // namespace velkor
