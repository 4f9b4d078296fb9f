// The named coin as a run knows it: the reference the next payment spends and
// the balance left, carried from one transaction's effects to the next (the
// service's reads trail execution), read afresh only after a refusal.
// Safe to use from several threads.
#pragma once

#include <mutex>
#include <optional>

#include "send/amount.h"
#include "senders/sui/sui_graphql.h"

namespace velkor {

class SuiCoinState {
 public:
  // The coin as a read found it. A read older than what effects left is
  // ignored: reads trail execution.
  void adopt(const SuiCoin& read);
  // What a payment's effects left: the coin's new reference, the gas charged
  // (the whole budget when the effects do not say) and, on success, the
  // amounts paid. Effects no newer than what is known change nothing, so the
  // same effects seen twice count once. Without the new reference the coin
  // must be read again.
  void settle(const SuiEffects& effects, const BigInt& paid, std::uint64_t budget);
  // A request the service refused: the coin may have been moved on by
  // someone else, so the next payment reads it first.
  void markStale();

  // Empty when the coin must be read before the next payment.
  std::optional<SuiCoin> current() const;

 private:
  mutable std::mutex mutex_;
  std::optional<SuiObjectRef> ref_;
  BigInt balance_;
  bool stale_ = true;
};

}  // namespace velkor
