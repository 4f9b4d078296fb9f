// The single application record: every widget's state, the chain choices, the
// output log and the sending state.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/clickable.h"
#include "app/editor.h"
#include "app/output_view.h"
#include "app/theme.h"
#include "app/ui_strings.h"
#include "core/context.h"
#include "send/chain.h"

namespace velkor {

struct UI {
  std::shared_ptr<const Theme> theme;
  Editor countEdit;
  Clickable evmBtn;
  Clickable solBtn;
  Clickable suiBtn;
  Clickable aptosBtn;
  std::string output{outputPlaceholder};
  mutable std::mutex outputMutex;
  std::int64_t testChain = 0;
  Editor testPrivEdit;
  Editor testAddrEdit;
  Clickable testChainEVM;
  Clickable testChainSol;
  Clickable testChainSUI;
  Clickable testChainApt;
  Clickable testBtn;
  Chain sendChain = ChainEVM;
  Editor sendPrivEdit;
  Editor sendFileEdit;
  Editor sendAmountEdit;
  Editor sendSuiObjectEdit;
  Clickable sendChainEVM;
  Clickable sendChainSol;
  Clickable sendChainSUI;
  Clickable sendChainApt;
  Clickable selectFileBtn;
  Clickable sendBtn;
  Clickable stopSendBtn;
  bool sendRunning = false;
  Context::CancelFunc sendCancel;

  // Bumped by every change of `output` that is not a pure append (guarded by
  // outputMutex), so the output panel copies and re-wraps only what changed.
  std::uint64_t outputResets = 0;
  // The output panel's own view state: scroll position, selection, wrapped
  // lines. Touched only by the UI thread.
  OutputView outputView;

  // The record as the program starts: placeholder log, EVM chosen for both
  // rows, editors with their settings, nothing sending.
  explicit UI(std::shared_ptr<const Theme> theme);
  UI(const UI&) = delete;
  UI& operator=(const UI&) = delete;

  // Output log; each holds outputMutex for its own length only. Callable from
  // any thread.
  void setOutput(std::string text);
  void appendOutput(std::string_view line);
  std::string outputText() const;
  // Brings `into` up to date with the log read at `cursor`: copies only the
  // new tail when the log merely grew, the whole log when it was replaced.
  OutputChange readOutput(OutputCursor& cursor, std::string& into) const;

  // Sending state; each holds outputMutex for its own reads and writes only.
  bool isSending() const;
  // False, changing nothing, when a task runs already.
  bool startSending(Context::CancelFunc cancel);
  void stopSending();
  // Calls the running task's cancel function outside the lock; false when no
  // task runs.
  bool cancelSending();
};

}  // namespace velkor
