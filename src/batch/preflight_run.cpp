#include "batch/preflight_run.h"

#include <string>

#include "batch/recipients.h"

namespace velkor {

Result<std::string> buildPreflightSummary(const Context& ctx, const BatchSendRequest& req) {
  return buildPreflightSummary(ctx, req, CreateTransferSender);
}

Result<std::string> buildPreflightSummary(const Context& ctx, const BatchSendRequest& req,
                                          const SenderMaker& makeSender) {
  auto recipients = loadRecipients(req.AddressFile);
  if (!recipients) return fail(std::move(recipients.error()));
  auto sender = makeSender(req);
  if (!sender) return fail(std::move(sender.error()));
  auto* checker = dynamic_cast<PreflightChecker*>(sender->get());
  if (!checker) return fail("当前链暂不支持发送前预检");
  auto estimate = checker->Preflight(ctx, *recipients);
  if (!estimate) return fail(std::move(estimate.error()));

  std::string text = "发送前预检：链=" + Label(req.Chain) + "，地址数=" + std::to_string(recipients->size()) + "\n";
  text += estimate->Summary();
  if (!estimate->Enough) text += "\n余额不足，已阻止发送。";
  return text;
}

}  // namespace velkor
