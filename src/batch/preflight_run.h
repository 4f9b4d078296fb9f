// What a send will cost and whether the sending account can pay for it, as the
// text shown before a send starts.
#pragma once

#include <string>

#include "batch/sender_factory.h"
#include "core/context.h"
#include "core/error.h"
#include "send/contracts.h"

namespace velkor {

// What the panel shows and whether the send may go ahead: `enough` is the
// estimate's own verdict, so the decision never depends on the wording.
struct PreflightSummary {
  // Header line, the endpoint line (scheme, host and port of the endpoint in
  // use, and the chain id an EVM node reported), a line naming the addresses
  // the chain's rules refuse (when some are), the estimate's Summary() over
  // the accepted ones and, when the balance is short, the line that blocks
  // the send.
  std::string text;
  bool enough = false;  // the balance covers the whole send
};

// Fails when the endpoint is refused (endpoint.h), when no address is
// accepted, and when the folder of the recipient file cannot take the run's
// record (checkRecordFolder). Sends nothing.
Result<PreflightSummary> buildPreflightSummary(const Context& ctx, const BatchSendRequest& req);

// The same with the sender made by `makeSender` instead of the factory.
Result<PreflightSummary> buildPreflightSummary(const Context& ctx, const BatchSendRequest& req,
                                               const SenderMaker& makeSender);

}  // namespace velkor
