// The EVM sender against a node whose replies are the fuzz input: creation,
// preflight and one transfer through the pipeline (start, sign, submit,
// status) end within their bounds, without a crash, with the key in no text
// and an estimate that adds up.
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

void check(const std::optional<Error>& e, std::string_view script) {
  if (e) fuzz::checkKeyAbsent(e->message(), kKey, script);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  auto& server = fuzz::ReplyServer::instance();
  server.load(script);

  const EvmSenderLimits limits{.requestTimeout = 3000ms, .preflightRequestTimeout = 3000ms};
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
  auto started = (*sender)->Start(ctx);
  fuzz::note("start", started);
  if (!started) {
    check(started.error(), script);
    cancel();
    return 0;
  }
  auto tx = (*sender)->Sign(ctx, std::span(recipients).first(1));
  fuzz::note("sign", tx);
  if (!tx) {
    check(tx.error(), script);
    cancel();
    return 0;
  }
  if ((*tx)->id.size() != 66 || !(*tx)->id.starts_with("0x")) fuzz::replyFault("transaction id is not a hash", (*tx)->id);
  check((*sender)->Submit(ctx, **tx).error, script);
  const SignedTransaction* txs[] = {tx->get()};
  auto evidence = (*sender)->Status(ctx, txs);
  fuzz::note("status", evidence);
  if (!evidence) {
    check(evidence.error(), script);
  } else if (evidence->size() != 1) {
    fuzz::replyFault("status answers for another number of transactions", std::to_string(evidence->size()));
  } else {
    check(evidence->front().reason, script);
  }
  cancel();
  return 0;
}
