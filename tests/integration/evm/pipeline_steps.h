// A chain's pipeline driven by hand, one step at a time, as the send engine
// would drive it; each step fails the test where it cannot go on.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "send/pipeline.h"

namespace velkor::testing {

inline std::unique_ptr<SignedTransaction> signOne(ChainPipeline& p, const std::string& to) {
  const std::string one[] = {to};
  auto tx = p.Sign(Context::background(), one);
  if (!tx) throw std::runtime_error("Sign: " + tx.error().message());
  return std::move(*tx);
}

// One Status call about `tx`.
inline Result<TxEvidence> evidenceOf(ChainPipeline& p, const SignedTransaction& tx) {
  const SignedTransaction* txs[] = {&tx};
  auto found = p.Status(Context::background(), txs);
  if (!found) return std::unexpected(found.error());
  if (found->size() != 1) throw std::runtime_error("Status gave " + std::to_string(found->size()) + " answers for one");
  return found->front();
}

// Status every 100 ms until it says `wanted` (or an outcome: Paid, Failed),
// for at most `limit`; the last evidence.
inline TxEvidence waitFor(ChainPipeline& p, const SignedTransaction& tx, TxState wanted,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto found = evidenceOf(p, tx);
    const bool settled = found && (found->state == wanted || found->state == TxState::Paid ||
                                   found->state == TxState::Failed);
    if (settled || std::chrono::steady_clock::now() >= until) {
      if (!found) throw std::runtime_error("Status: " + found.error().message());
      return *found;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace velkor::testing
