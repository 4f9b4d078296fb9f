#include "senders/aptos/aptos_wait.h"

namespace velkor {

Result<AptosTransactionStatus> waitForCommit(AptosRestClient& client, const std::string& hash,
                                             const AptosWaitLimits& limits) {
  if (auto first = client.waitByHash(hash); first && first->committed()) return first;

  // Polls run under a context that ends when the polling window closes, so a
  // hanging poll cannot stretch the window. Its end is a time-out of this wait,
  // not a cancellation of the send.
  auto [window, release] = Context::withTimeout(Context::background(), limits.pollLimit);
  auto nextPoll = Context::Clock::now();
  for (;;) {
    nextPoll += limits.pollInterval;
    if (!window.sleepFor(nextPoll - Context::Clock::now())) break;
    auto status = client.byHash(window, hash);
    if (status && status->committed()) {
      release();
      return status;
    }
    const auto now = Context::Clock::now();
    while (nextPoll + limits.pollInterval <= now) nextPoll += limits.pollInterval;  // skip missed ticks
  }
  release();
  return fail("transaction " + hash + " still not committed after " + std::to_string(limits.pollLimit.count()) +
              " ms of polling");
}

}  // namespace velkor
