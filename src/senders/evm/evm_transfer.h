// One signed transfer as the EVM sender keeps it while the engine settles it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "send/amount.h"
#include "send/pipeline.h"

namespace velkor {

// How often Status asks the node whether it still holds a transaction that
// has no receipt yet: a transaction dropped from the pool is found this late
// at most, and a window of pending ones costs one receipt request each per poll
// in between.
inline constexpr auto evmPoolLookInterval = std::chrono::seconds(3);

// A node that mines on arrival (anvil's automine, a development chain) has
// the receipt a few milliseconds after it took the bytes, often just after the
// engine's first look, which comes at once, and a busy one within a few
// hundred. So the first look at a freshly accepted transaction asks again
// after these growing pauses before it calls it pending: on a chain with real
// blocks that costs six small requests per transaction, and on a fast one it
// saves a whole poll interval per transfer.
inline constexpr std::chrono::milliseconds evmFirstLookPauses[] = {
    std::chrono::milliseconds(5),  std::chrono::milliseconds(10), std::chrono::milliseconds(20),
    std::chrono::milliseconds(40), std::chrono::milliseconds(80), std::chrono::milliseconds(160)};

class EvmTransfer final : public SignedTransaction {
 public:
  using Clock = std::chrono::steady_clock;

  std::uint64_t nonce = 0;
  BigInt gasPrice;
  std::string raw;  // "0x" and the signed encoding: every submission sends these bytes

  // Set by the first Submit: a refusal of a later one says nothing of the
  // bytes an earlier one may have left in the node's pool.
  mutable std::atomic<bool> submitted{false};
  // When Status next asks whether the node holds it; until then a missing
  // receipt counts as pending (the node took it moments ago).
  mutable std::atomic<Clock::rep> poolLookDue{0};

  // Set by each accepted submission, taken by the next look at the evidence.
  mutable std::atomic<bool> freshlyAccepted{false};

  bool poolLookIsDue() const { return Clock::now().time_since_epoch().count() >= poolLookDue.load(); }
  void lookAtPoolIn(Clock::duration wait) const { poolLookDue.store((Clock::now() + wait).time_since_epoch().count()); }
};

// The fatal error of a transaction whose nonce another transaction spent: it
// can never land, and whatever spent the nonce is not this run.
Error evmNonceSpentElsewhere(const EvmTransfer& tx);

}  // namespace velkor
