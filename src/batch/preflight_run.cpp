#include "batch/preflight_run.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "batch/endpoint.h"
#include "batch/recipients.h"
#include "batch/run_record.h"
#include "net/endpoint_display.h"

namespace velkor {
namespace {

// How many refused addresses the preflight names.
constexpr std::size_t refusedShown = 5;

// The recipients split by the chain's rules.
struct CheckedRecipients {
  std::vector<std::string> accepted;
  std::vector<std::string> refused;
};

CheckedRecipients checkRecipients(const RecipientChecker& rules, const std::vector<std::string>& recipients) {
  CheckedRecipients out;
  for (const auto& to : recipients) {
    const bool accepted = rules.CheckRecipient(to).has_value();
    (accepted ? out.accepted : out.refused).push_back(to);
  }
  return out;
}

// "<the first five, ", "-separated>" and ", …" when there are more.
std::string firstRefused(const std::vector<std::string>& refused) {
  std::string text;
  for (std::size_t i = 0; i < std::min(refused.size(), refusedShown); ++i) {
    if (i > 0) text += ", ";
    text += refused[i];
  }
  if (refused.size() > refusedShown) text += ", …";
  return text;
}

// "RPC：<scheme>://<host>[:port]" of the endpoint in use, and for EVM the chain
// id its node reported, so a user who meant a test network sees at once that
// the node is mainnet, or the reverse. The path and query are never shown:
// they often carry an API key.
std::string endpointLine(const std::string& endpoint, const SendEstimate& estimate) {
  std::string line = "RPC：" + endpointDisplay(endpoint);
  if (!estimate.ChainIdDisplay.empty()) line += "，链 ID：" + estimate.ChainIdDisplay;
  return line;
}

}  // namespace

Result<PreflightSummary> buildPreflightSummary(const Context& ctx, const BatchSendRequest& req) {
  return buildPreflightSummary(ctx, req, CreateTransferSender);
}

Result<PreflightSummary> buildPreflightSummary(const Context& ctx, const BatchSendRequest& req,
                                               const SenderMaker& makeSender) {
  auto endpoint = resolveEndpoint(req.Chain, req.RPCURL);
  if (!endpoint) return fail(std::move(endpoint.error()));
  auto recipients = loadRecipients(req.AddressFile);
  if (!recipients) return fail(std::move(recipients.error()));
  // No run starts that could not keep its record.
  if (auto writable = checkRecordFolder(req.AddressFile); !writable) return fail(std::move(writable.error()));
  auto sender = makeSender(req);
  if (!sender) return fail(std::move(sender.error()));
  // The estimate covers the addresses the run will pay; the others fail alone.
  const CheckedRecipients checked = checkRecipients(**sender, *recipients);
  if (checked.accepted.empty()) {
    return fail("接收地址文件没有有效地址：" + std::to_string(checked.refused.size()) + " 个地址格式无效：" +
                firstRefused(checked.refused));
  }
  auto estimate = (*sender)->Preflight(ctx, checked.accepted);
  if (!estimate) return fail(std::move(estimate.error()));

  std::string text = "发送前预检：链=" + Label(req.Chain) + "，地址数=" + std::to_string(recipients->size()) + "\n";
  text += endpointLine(*endpoint, *estimate) + "\n";
  if (!checked.refused.empty()) {
    text += "接收地址检查：" + std::to_string(checked.refused.size()) + " 个地址格式无效，发送时计为失败：" +
            firstRefused(checked.refused) + "\n";
  }
  text += estimate->Summary();
  if (!estimate->Enough) text += "\n余额不足，已阻止发送。";
  return PreflightSummary{.text = std::move(text), .enough = estimate->Enough};
}

}  // namespace velkor
