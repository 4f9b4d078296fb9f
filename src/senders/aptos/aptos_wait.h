// Waiting for a submitted Aptos transaction to be committed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/context.h"
#include "core/error.h"
#include "senders/aptos/aptos_rest_client.h"

namespace velkor {

// How the sender polls a transaction the Wait request left pending: every
// `pollInterval` for the first `pollLimit`, then every `latePollInterval`.
struct AptosWaitLimits {
  std::chrono::milliseconds pollInterval{100};
  std::chrono::milliseconds pollLimit{10000};
  std::chrono::milliseconds latePollInterval{1000};
};

// Sends the Wait request once; unless it returns the committed transaction,
// polls by hash (the first poll one interval after polling starts, failed
// polls ignored) until the transaction is committed or the ledger's time has
// reached `expirationSecs` without it, after which it can never commit: that
// is an error that says it was not executed. A pending transaction is not
// given up while it can still commit; only the end of `ctx` ends the wait
// early, with the context's own error.
Result<AptosTransactionStatus> waitForCommit(const Context& ctx, AptosRestClient& client, const std::string& hash,
                                             std::uint64_t expirationSecs, const AptosWaitLimits& limits);

}  // namespace velkor
