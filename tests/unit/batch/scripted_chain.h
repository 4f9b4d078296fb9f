// A chain pipeline without a chain: transactions are numbered "tx-1", "tx-2"…
// in signing order, and the test decides what each submission and each look
// at the chain answers. It records what the engine asked of it.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "batch/sender_factory.h"
#include "send/contracts.h"

namespace velkor::testing {

class ScriptedChain : public ChainSender {
 public:
  PipelineShape shape;
  BigInt balance = BigInt(1) << 64;
  BigInt spendPerRecipient = 1;
  // Answers by transaction id; a missing entry answers Accepted / Paid.
  std::function<SubmitOutcome(const std::string& id, int submission)> onSubmit;
  std::function<TxEvidence(const std::string& id, int look)> onStatus;
  std::function<bool(const std::string& address)> refuses = [](const std::string&) { return false; };

  // What the engine did, read after the run.
  int starts = 0;
  std::vector<std::vector<std::string>> signedGroups;
  std::map<std::string, int> submissions;  // per id
  std::map<std::string, int> looks;        // per id
  int maxOpenAtOnce = 0;                   // submitted, not yet paid or failed, at one time

  PipelineShape Shape() const override { return shape; }
  Result<BigInt> Start(const Context&) override {
    ++starts;
    return balance;
  }
  Result<std::unique_ptr<SignedTransaction>> Sign(const Context&, std::span<const std::string> recipients) override {
    signedGroups.emplace_back(recipients.begin(), recipients.end());
    auto tx = std::make_unique<SignedTransaction>();
    tx->id = "tx-" + std::to_string(signedGroups.size());
    tx->maxSpend = spendPerRecipient * static_cast<long long>(recipients.size());
    return tx;
  }
  SubmitOutcome Submit(const Context&, const SignedTransaction& tx) override {
    int n;
    {
      std::lock_guard lock(mutex_);
      n = ++submissions[tx.id];
      if (n == 1) maxOpenAtOnce = std::max(maxOpenAtOnce, ++open_);
    }
    return onSubmit ? onSubmit(tx.id, n) : SubmitOutcome{};
  }
  Result<std::vector<TxEvidence>> Status(const Context&, std::span<const SignedTransaction* const> txs) override {
    std::vector<TxEvidence> out;
    for (const auto* tx : txs) {
      int n;
      {
        std::lock_guard lock(mutex_);
        n = ++looks[tx->id];
      }
      TxEvidence ev = onStatus ? onStatus(tx->id, n) : TxEvidence{TxState::Paid};
      if (ev.state != TxState::Pending && ev.state != TxState::NotFound) {
        std::lock_guard lock(mutex_);
        --open_;
      }
      out.push_back(ev);
    }
    return out;
  }
  Result<SendEstimate> Preflight(const Context&, const std::vector<std::string>&) override { return SendEstimate{}; }
  std::string SenderAddress() override { return "sender"; }
  Result<> CheckRecipient(const std::string& to) const override {
    if (refuses(to)) return fail("接收地址格式错误: " + to);
    return {};
  }

 private:
  std::mutex mutex_;
  int open_ = 0;
};

// The chain handed to a run while the test keeps it, to read what the run did.
class LentChain final : public ChainSender {
 public:
  explicit LentChain(ScriptedChain& chain) : chain_(chain) {}
  PipelineShape Shape() const override { return chain_.Shape(); }
  Result<BigInt> Start(const Context& ctx) override { return chain_.Start(ctx); }
  Result<std::unique_ptr<SignedTransaction>> Sign(const Context& ctx, std::span<const std::string> to) override {
    return chain_.Sign(ctx, to);
  }
  SubmitOutcome Submit(const Context& ctx, const SignedTransaction& tx) override { return chain_.Submit(ctx, tx); }
  Result<std::vector<TxEvidence>> Status(const Context& ctx, std::span<const SignedTransaction* const> txs) override {
    return chain_.Status(ctx, txs);
  }
  Result<SendEstimate> Preflight(const Context& ctx, const std::vector<std::string>& to) override {
    return chain_.Preflight(ctx, to);
  }
  std::string SenderAddress() override { return chain_.SenderAddress(); }
  Result<> CheckRecipient(const std::string& to) const override { return chain_.CheckRecipient(to); }

 private:
  ScriptedChain& chain_;
};

// A sender maker that lends the run `chain`.
inline SenderMaker lend(ScriptedChain& chain) {
  return [&chain](const BatchSendRequest&) -> SenderResult { return std::make_unique<LentChain>(chain); };
}

}  // namespace velkor::testing
