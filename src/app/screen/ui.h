// The single application record: every widget's state, the chain choices, the
// output log and the sending state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/screen/clickable.h"
#include "app/screen/editor.h"
#include "app/screen/output_view.h"
#include "app/screen/theme.h"
#include "app/screen/ui_strings.h"
#include "core/context.h"
#include "send/chain.h"

namespace velkor {

// Where a send stands, as Stop sees it.
enum class SendPhase { idle, preflight, running };

// The waiting lines the background tasks rewrite in place until their report
// is done.
enum class LiveLine : std::size_t { preflight, generation };

struct UI {
  std::shared_ptr<const Theme> theme;
  Editor countEdit;
  Clickable evmBtn;
  Clickable solBtn;
  Clickable suiBtn;
  Clickable aptosBtn;
  std::string output{outputPlaceholder};
  mutable std::mutex outputMutex;
  Chain testChain = ChainEVM;
  Editor testPrivEdit;
  Editor testAddrEdit;
  Clickable testChainEVM;
  Clickable testChainSol;
  Clickable testChainSUI;
  Clickable testChainApt;
  Clickable testBtn;
  Chain sendChain = ChainEVM;
  // The endpoint typed for each chain, by chain number; empty: the built-in
  // one. Kept while the window is open, never stored.
  std::array<Editor, 4> sendRpcEdits;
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
  bool sendInPreflight = false;  // the running send has not passed its preflight yet
  Context::CancelFunc sendCancel;   // stops the send: nothing new goes out
  Context::CancelFunc sendAbandon;  // ends the wait for what is already out
  bool sendStopAsked = false;
  bool generationRunning = false;  // guarded by outputMutex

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

  // The endpoint editor of the chosen send chain.
  Editor& sendRpcEdit() { return sendRpcEdits.at(static_cast<std::size_t>(sendChain)); }

  // Output log; each holds outputMutex for its own length only. Callable from
  // any thread.
  void setOutput(std::string text);
  void appendOutput(std::string_view line);
  std::string outputText() const;
  // A new report of an action (key check, file choice, count message): it
  // replaces the log while no background task runs; otherwise it goes below a
  // separator line, so the task's lines stay.
  void report(std::string_view text);
  // Starts a task's waiting line: it replaces the log, or goes below a
  // separator while the other task (send or generation) runs.
  void openLiveLine(LiveLine which, std::string_view line);
  // Rewrites the waiting line in place (lines after it stay); appends it when
  // the log was replaced since.
  void updateLiveLine(LiveLine which, std::string_view line);
  // The task's last word in place of its waiting line, which is then no longer live.
  void closeLiveLine(LiveLine which, std::string_view text);
  // Brings `into` up to date with the log read at `cursor`: copies only the
  // new tail when the log merely grew, the whole log when it was replaced.
  OutputChange readOutput(OutputCursor& cursor, std::string& into) const;

  // Sending state; each holds outputMutex for its own reads and writes only.
  bool isSending() const;
  // False, changing nothing, when a task runs already. A started send is in
  // its preflight until preflightPassed().
  bool startSending(Context::CancelFunc cancel, Context::CancelFunc abandon = nullptr);
  void preflightPassed();
  void stopSending();
  // Calls the running task's cancel function outside the lock; the phase it
  // cancelled, idle when no task runs. When a run (not its preflight) is
  // cancelled, `runningNotice` is appended first, so it always stands before
  // the lines the task writes once it sees the cancellation. A second call
  // during a run calls the abandon function instead, after `abandonNotice`.
  SendPhase cancelSending(std::string_view runningNotice, std::string_view abandonNotice = {});

  // Generation state, guarded by outputMutex like the sending state.
  bool isGenerating() const;
  // False, changing nothing, when a generation runs already.
  bool startGenerating();
  void stopGenerating();

 private:
  struct LogSpan {
    std::size_t offset;
    std::size_t length;
  };
  // Each holds outputMutex already.
  void appendLocked(std::string_view line);
  void replaceLiveLocked(LiveLine which, std::string_view text);
  bool blankLocked() const;
  // Byte ranges of the live lines in `output`; forgotten when the log is replaced.
  std::array<std::optional<LogSpan>, 2> liveLines_;
};

}  // namespace velkor
