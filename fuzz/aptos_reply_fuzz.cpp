// The Aptos sender against a REST node whose replies are the fuzz input:
// creation, preflight and one batch end within their bounds, without a crash,
// with the key in no text and an estimate that adds up. In a reply, $SELF
// stands for the sender's address and $HASH for the hash of the transaction
// last submitted, which the fuzzer could not guess.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reply_checks.h"
#include "reply_server.h"
#include "senders/aptos/aptos_sender.h"
#include "senders/aptos/aptos_transaction.h"

using namespace velkor;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kKey = "9bf49a6a0755f953811fce125f2683d50429c3bb49e074147e0089a52eae155f";

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// 150 recipients: two batches, the preflight simulating the first only.
const std::vector<std::string>& recipients() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    for (int i = 1; i <= 150; ++i) out.push_back("0x" + std::to_string(1000 + i));
    return out;
  }();
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  auto& server = fuzz::ReplyServer::instance();
  // Static: the server keeps the rewrite until the next round.
  static std::string submitted;  // hash of the last transaction posted
  static std::string selfAddress;
  submitted.clear();
  server.load(script, [](const fuzz::ServedRequest& request, std::string body) {
    if (request.method == "POST" && request.target.ends_with("/transactions")) {
      submitted = aptosTransactionHash(Bytes(request.body.begin(), request.body.end()));
    }
    replaceAll(body, "$HASH", submitted);
    replaceAll(body, "$SELF", selfAddress);
    return body;
  });

  auto sender = NewAptosTransferSender(server.url() + "/v1", std::string(kKey), 1000);
  if (!sender) fuzz::replyFault("sender not created", sender.error().message());
  selfAddress = (*sender)->SenderAddress();

  auto [ctx, cancel] = Context::withTimeout(Context::background(), 5s);
  auto estimate = (*sender)->Preflight(ctx, recipients());
  fuzz::note("preflight", estimate);
  if (estimate) {
    fuzz::checkEstimate(*estimate, 8);
  } else {
    fuzz::checkKeyAbsent(estimate.error().message(), kKey, script);
  }
  const std::vector<std::string> batch(recipients().begin(), recipients().begin() + 3);
  // One pass of the pipeline over the replies: start, sign, submit, one look.
  auto started = (*sender)->Start(ctx);
  fuzz::note("start", started);
  if (!started) {
    fuzz::checkKeyAbsent(started.error().message(), kKey, script);
  } else if (auto tx = (*sender)->Sign(ctx, batch); !tx) {
    fuzz::checkKeyAbsent(tx.error().message(), kKey, script);
  } else {
    const SubmitOutcome out = (*sender)->Submit(ctx, **tx);
    if (out.error) fuzz::checkKeyAbsent(out.error->message(), kKey, script);
    const SignedTransaction* txs[] = {tx->get()};
    auto status = (*sender)->Status(ctx, txs);
    if (!status) fuzz::checkKeyAbsent(status.error().message(), kKey, script);
  }
  cancel();
  return 0;
}
