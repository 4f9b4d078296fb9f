#include "senders/aptos/aptos_wait.h"

#include <optional>

namespace velkor {

Result<AptosTransactionStatus> waitForCommit(const Context& ctx, AptosRestClient& client, const std::string& hash,
                                             std::uint64_t expirationSecs, const AptosWaitLimits& limits) {
  if (auto first = client.waitByHash(ctx, hash); first && first->committed()) return first;

  const auto lateFrom = Context::Clock::now() + limits.pollLimit;
  auto nextPoll = Context::Clock::now();
  for (;;) {
    const bool late = nextPoll >= lateFrom;
    const auto interval = late ? limits.latePollInterval : limits.pollInterval;
    nextPoll += interval;
    if (!ctx.sleepFor(nextPoll - Context::Clock::now())) return fail(*ctx.err());
    // The ledger's time is read before the look-up: if it had already reached
    // the expiration, no later block can commit what the look-up did not find.
    std::optional<std::uint64_t> ledgerTime;
    if (late) {
      if (auto t = client.ledgerSeconds(ctx)) ledgerTime = *t;
    }
    auto status = client.byHash(ctx, hash);
    if (status && status->committed()) return status;
    if (auto stopped = ctx.err()) return fail(*stopped);
    // Only a node that answered (pending, or no such transaction) says it is
    // not committed; a failed look-up says nothing.
    if (status && ledgerTime && *ledgerTime >= expirationSecs) {
      return fail("transaction " + hash + " expired at " + std::to_string(expirationSecs) +
                  " without being committed (ledger time " + std::to_string(*ledgerTime) + "): not executed");
    }
    const auto now = Context::Clock::now();
    while (nextPoll + interval <= now) nextPoll += interval;  // skip missed ticks
  }
}

}  // namespace velkor
