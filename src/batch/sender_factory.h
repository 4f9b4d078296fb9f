// Turns a send request into the chain's ready sender: endpoint (the rule of
// endpoint.h), key, amount in base units, then the chain's own constructor.
#pragma once

#include <functional>
#include <memory>

#include "core/error.h"
#include "send/contracts.h"

namespace velkor {

using SenderResult = Result<std::unique_ptr<ChainSender>>;
// How the runner and the preflight obtain their sender; tests and benchmarks
// hand in their own.
using SenderMaker = std::function<SenderResult(const BatchSendRequest&)>;

// The caller owns the sender; it serves one preflight or one run.
SenderResult newTransferSender(const BatchSendRequest& req);
// Public form of the factory; same results as newTransferSender.
SenderResult CreateTransferSender(const BatchSendRequest& req);

}  // namespace velkor
