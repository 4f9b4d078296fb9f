#include "batch/batch_runner.h"

#include <string>
#include <vector>

#include "batch/recipients.h"
#include "core/stderr_line.h"
#include "core/text.h"

namespace velkor {
namespace {

// The run's record first (nothing leaves without it), then whoever else watches.
class RecordThenWatcher final : public RunObserver {
 public:
  RecordThenWatcher(RunObserver& record, RunObserver* watcher) : record_(record), watcher_(watcher) {}
  Result<> Submitting(std::span<const std::size_t> positions, const std::string& txId) override {
    if (auto kept = record_.Submitting(positions, txId); !kept) return kept;
    return watcher_ ? watcher_->Submitting(positions, txId) : Result<>{};
  }
  void Settled(std::size_t position, const RecipientResult& result) override {
    record_.Settled(position, result);
    if (watcher_) watcher_->Settled(position, result);
  }

 private:
  RunObserver& record_;
  RunObserver* watcher_;
};

}  // namespace

Result<> RunBatchSend(const SendTokens& tokens, BatchSendRequest req, const ProgressFunc& progress,
                      const SenderMaker& makeSender, RecordFiles* files, RunObserver* watcher) {
  auto addresses = loadRecipients(req.AddressFile);
  if (!addresses) return fail(std::move(addresses.error()));
  auto sender = makeSender(req);
  if (!sender) return fail(std::move(sender.error()));
  const RecordPlace place{.recipientFile = req.AddressFile,
                          .chainLabel = Label(req.Chain),
                          .startTime = localTimeText("%Y-%m-%d_%H-%M-%S")};
  auto record = RunRecord::open(place, *addresses, std::string(trimSpace(req.Amount)));
  if (!record) return fail(wrap("无法创建发送结果文件，未发送任何交易", record.error()));
  RecordThenWatcher observers(**record, watcher);
  const EngineRun run{.chain = req.Chain,
                      .addresses = &*addresses,
                      .sender = sender->get(),
                      .progress = progress,
                      .observer = &observers};
  Result<> result = runSendEngine(tokens, run);
  RecordFiles left = (*record)->finish();
  if (files) *files = std::move(left);
  return result;
}

Result<> RunBatchSend(const Context& ctx, BatchSendRequest req, const ProgressFunc& progress) {
  return RunBatchSend(ctx, std::move(req), progress, newTransferSender);
}

Result<> RunBatchSend(const Context& ctx, BatchSendRequest req, const ProgressFunc& progress,
                      const SenderMaker& makeSender) {
  return RunBatchSend(SendTokens{ctx, ctx}, std::move(req), progress, makeSender);
}

}  // namespace velkor
