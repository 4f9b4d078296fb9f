#include "batch/batch_runner.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "batch/recipients.h"
#include "send/send_errors.h"

namespace velkor {
namespace {

// One run's state: the list, the sender, the counts and where to report.
class Run {
 public:
  Run(const Context& ctx, const BatchSendRequest& req, const ProgressFunc& progress,
      std::vector<std::string> addresses, TransferSender& sender)
      : ctx_(ctx), req_(req), progress_(progress), addresses_(std::move(addresses)), sender_(sender) {}

  Result<> all() {
    const std::size_t total = addresses_.size();
    progress_("开始发送：链=" + Label(req_.Chain) + "，地址数=" + std::to_string(total) + "，每批=" +
              std::to_string(sendBatchSize));
    auto* batchSender = dynamic_cast<BatchTransferSender*>(&sender_);
    for (std::size_t start = 0; start < total; start += sendBatchSize) {
      const std::size_t end = std::min(start + sendBatchSize, total);
      progress_(batchName(start, end) + " 开始");
      auto done = batchSender ? oneTransaction(*batchSender, start, end) : oneByOne(start, end);
      if (!done) return done;
    }
    progress_("发送完成：" + counts());
    return {};
  }

 private:
  // Batch contract: addresses [start, end) in a single transaction. A Stop
  // ends the run before the next batch; a batch it cut short is in neither count.
  Result<> oneTransaction(BatchTransferSender& batchSender, std::size_t start, std::size_t end) {
    if (auto stopped = ctx_.err()) return stop(std::move(*stopped));
    const std::vector<std::string> recipients = acceptedRecipients(start, end);
    if (recipients.empty()) {
      progress_(batchName(start, end) + " 完成");
      return {};
    }
    const auto count = static_cast<long long>(recipients.size());
    progress_(batchName(start, end) + " 提交中");
    auto sent = batchSender.SendBatch(ctx_, recipients);
    if (!sent && sent.error().isCancellation() && ctx_.done()) {
      progress_(batchName(start, end) + " 已中止：" + sent.error().message());
      return stop(std::move(*ctx_.err()));
    }
    if (!sent) {
      Error err = normalizeSendError(req_.Chain, sent.error());
      progress_(batchName(start, end) + " 失败：" + err.message());
      failCount_ += count;
      return stopIfFatal(std::move(err));
    }
    progress_(batchName(start, end) + " 链上确认成功：" + *sent);
    progress_(batchName(start, end) + " 完成");
    successCount_ += count;
    return {};
  }

  // The batch's addresses that the chain's rules accept. Each refused one is
  // reported and counted as a failure of its own, so it cannot sink the
  // transaction of the others.
  std::vector<std::string> acceptedRecipients(std::size_t start, std::size_t end) {
    const auto* rules = dynamic_cast<const RecipientChecker*>(&sender_);
    std::vector<std::string> accepted;
    accepted.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) {
      if (auto ok = rules ? rules->CheckRecipient(addresses_[i]) : Result<>{}; !ok) {
        progress_(failureLine(i, ok.error()));
        ++failCount_;
        continue;
      }
      accepted.push_back(addresses_[i]);
    }
    return accepted;
  }

  // Single contract: one Send per address, with a look at the context before each.
  Result<> oneByOne(std::size_t start, std::size_t end) {
    for (std::size_t i = start; i < end; ++i) {
      if (auto stopped = ctx_.err()) return stop(std::move(*stopped));
      const std::string& to = addresses_[i];
      auto sent = sender_.Send(ctx_, to);
      if (!sent) {
        Error err = normalizeSendError(req_.Chain, sent.error());
        progress_(failureLine(i, err));
        ++failCount_;
        if (auto fatal = stopIfFatal(std::move(err)); !fatal) return fatal;
        continue;
      }
      progress_(position(i) + " 成功 " + to + "：" + *sent);
      ++successCount_;
    }
    progress_(batchName(start, end) + " 完成");
    return {};
  }

  // The stop line; the run ends with the context's own error.
  Result<> stop(Error stopped) {
    progress_("批量发送已收到停止信号，正在结束当前任务。");
    return fail(std::move(stopped));
  }

  // A fatal error ends the run after its failure line; any other goes on.
  Result<> stopIfFatal(Error err) {
    if (!isFatalSendError(err)) return {};
    progress_("检测到致命错误，已停止后续发送。" + counts());
    return fail(std::move(err));
  }

  // "批次 <start+1>-<end>"
  static std::string batchName(std::size_t start, std::size_t end) {
    return "批次 " + std::to_string(start + 1) + "-" + std::to_string(end);
  }
  // "[<i+1>/<total>]"
  std::string position(std::size_t i) const {
    std::string text(1, '[');
    text.append(std::to_string(i + 1)).append(1, '/').append(std::to_string(addresses_.size())).append(1, ']');
    return text;
  }
  // "[<i+1>/<total>] 失败 <address>：<error>"
  std::string failureLine(std::size_t i, const Error& err) const {
    return position(i) + " 失败 " + addresses_[i] + "：" + err.message();
  }
  // "成功 <successes>，失败 <failures>"
  std::string counts() const {
    return "成功 " + std::to_string(successCount_) + "，失败 " + std::to_string(failCount_);
  }

  const Context& ctx_;
  const BatchSendRequest& req_;
  const ProgressFunc& progress_;
  const std::vector<std::string> addresses_;
  TransferSender& sender_;
  long long successCount_ = 0;
  long long failCount_ = 0;
};

}  // namespace

Result<> RunBatchSend(const Context& ctx, BatchSendRequest req, const ProgressFunc& progress) {
  return RunBatchSend(ctx, std::move(req), progress, newTransferSender);
}

Result<> RunBatchSend(const Context& ctx, BatchSendRequest req, const ProgressFunc& progress,
                      const SenderMaker& makeSender) {
  auto addresses = loadRecipients(req.AddressFile);
  if (!addresses) return fail(std::move(addresses.error()));
  auto sender = makeSender(req);
  if (!sender) return fail(std::move(sender.error()));
  return Run(ctx, req, progress, std::move(*addresses), **sender).all();
}

}  // namespace velkor
