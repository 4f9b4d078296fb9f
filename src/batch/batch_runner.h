// Runs one batch send from the recipient file to the last address.
#pragma once

#include <string>

#include "batch/run_record.h"
#include "batch/send_engine.h"
#include "batch/sender_factory.h"
#include "core/context.h"
#include "core/error.h"
#include "send/contracts.h"

namespace velkor {

// Sends req's amount to every address of req.AddressFile through the send
// engine (send_engine.h: its log lines and results), keeping the run's record
// beside the recipient file (run_record.h). Before any line: the file's, the
// empty-list, the factory's error, or the error of a record that cannot be
// created (then nothing is sent). `progress` is called on the calling thread,
// once per line. However the run ends, its record is then finished, and
// `files`, when given, names what it left. `watcher`, when given, hears what
// the record hears, after it.
Result<> RunBatchSend(const SendTokens& tokens, BatchSendRequest req, const ProgressFunc& progress,
                      const SenderMaker& makeSender, RecordFiles* files = nullptr, RunObserver* watcher = nullptr);

// The same with one token that both stops and abandons, and the factory's sender.
Result<> RunBatchSend(const Context& ctx, BatchSendRequest req, const ProgressFunc& progress);
Result<> RunBatchSend(const Context& ctx, BatchSendRequest req, const ProgressFunc& progress,
                      const SenderMaker& makeSender);

}  // namespace velkor
