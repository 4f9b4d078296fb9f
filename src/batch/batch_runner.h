// Runs one batch send from the recipient file to the last address, one
// progress line per step.
#pragma once

#include <functional>
#include <string>

#include "batch/sender_factory.h"
#include "core/context.h"
#include "core/error.h"
#include "send/contracts.h"

namespace velkor {

using ProgressFunc = std::function<void(const std::string&)>;

// Sends req's amount to every address of req.AddressFile, in batches of
// sendBatchSize. Results: the file's, the empty-list or the factory's error
// before any line; a fatal send error after the fatal line; the context's
// error after the stop line; success after the completion line, also when some
// sends failed. `progress` is called on the calling thread, once per line.
Result<> RunBatchSend(const Context& ctx, BatchSendRequest req, const ProgressFunc& progress);

// The same run with the sender made by `makeSender` instead of the factory.
Result<> RunBatchSend(const Context& ctx, BatchSendRequest req, const ProgressFunc& progress,
                      const SenderMaker& makeSender);

}  // namespace velkor
