// The EVM sender against a node whose replies are the fuzz input: creation,
// preflight and one send end within their bounds, without a crash, with the
// key in no text and an estimate that adds up.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reply_checks.h"
#include "reply_server.h"
#include "senders/evm/evm_sender.h"

using namespace velkor;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kKey = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";

std::pair<Context, Context::CancelFunc> shortSendContext(const Context& parent) {
  return Context::withTimeout(parent, 3s);
}

void check(const Result<std::string>& r, std::string_view script) {
  if (!r) fuzz::checkKeyAbsent(r.error().message(), kKey, script);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  auto& server = fuzz::ReplyServer::instance();
  server.load(script);

  const EvmSenderLimits limits{.sendContext = shortSendContext, .preflightRequestTimeout = 3000ms};
  auto sender = NewEVMTransferSender(server.url(), "0x" + std::string(kKey), BigInt("1000000000000000"), limits);
  if (!sender) {
    fuzz::checkKeyAbsent(sender.error().message(), kKey, script);
    return 0;
  }
  auto [ctx, cancel] = Context::withTimeout(Context::background(), 5s);
  const std::vector<std::string> recipients = {"0x000000000000000000000000000000000000dEaD",
                                               "0x1111111111111111111111111111111111111111"};
  auto estimate = (*sender)->Preflight(ctx, recipients);
  fuzz::note("preflight", estimate);
  if (estimate) {
    fuzz::checkEstimate(*estimate, 18);
  } else {
    fuzz::checkKeyAbsent(estimate.error().message(), kKey, script);
  }
  auto sent = (*sender)->Send(ctx, recipients[0]);
  fuzz::note("send", sent);
  check(sent, script);
  if (sent && (sent->size() != 66 || !sent->starts_with("0x"))) fuzz::replyFault("send result is not a hash", *sent);
  cancel();
  return 0;
}
