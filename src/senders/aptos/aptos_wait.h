// Waiting for a submitted Aptos transaction to be committed.
#pragma once

#include <chrono>
#include <string>

#include "core/error.h"
#include "senders/aptos/aptos_rest_client.h"

namespace velkor {

// How the sender polls a transaction the Wait request left pending.
struct AptosWaitLimits {
  std::chrono::milliseconds pollInterval{100};
  std::chrono::milliseconds pollLimit{10000};
};

// Sends the Wait request once; unless it returns the committed transaction,
// polls by hash every `pollInterval` (the first poll one interval after polling
// starts), ignoring failed polls, and fails once `pollLimit` has passed.
Result<AptosTransactionStatus> waitForCommit(AptosRestClient& client, const std::string& hash,
                                             const AptosWaitLimits& limits);

}  // namespace velkor
