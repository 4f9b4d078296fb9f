// The Sui sender against a GraphQL service whose replies are the fuzz input:
// preflight and one send end within their bounds, without a crash, with the
// key in no text and an estimate that adds up. In a reply, $SELF stands for
// the sender's address and $DIGEST for the digest of the transaction being
// executed, which the fuzzer could not guess.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "codec/base64.h"
#include "reply_checks.h"
#include "reply_server.h"
#include "senders/sui/sui_sender.h"
#include "senders/sui/sui_signing.h"

using namespace velkor;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kKey = "9bf49a6a0755f953811fce125f2683d50429c3bb49e074147e0089a52eae155f";
constexpr std::string_view kCoin = "0x5d6ab3b5c4a2ab1a5e1d8e1f3c5a7b9d0e2f4a6c8b0d2e4f6a8c0b2d4e6f8a0c";

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string executedDigest(const fuzz::ServedRequest& request) {
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("variables") || !body["variables"].contains("tx")) return {};
  auto tx = base64Decode(body["variables"]["tx"].get<std::string>());
  return tx ? suiTransactionDigest(*tx) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  auto& server = fuzz::ReplyServer::instance();

  auto sender = NewSuiTransferSender(server.url(), std::string(kKey), std::string(kCoin), 1000000);
  if (!sender) fuzz::replyFault("sender not created", sender.error().message());
  static const std::string self = (*sender)->SenderAddress();  // the key never changes
  server.load(script, [](const fuzz::ServedRequest& request, std::string body) {
    replaceAll(body, "$SELF", self);
    if (body.find("$DIGEST") != std::string::npos) replaceAll(body, "$DIGEST", executedDigest(request));
    return body;
  });

  auto [ctx, cancel] = Context::withTimeout(Context::background(), 5s);
  const std::vector<std::string> recipients = {"0x2", "0x" + std::string(64, 'a')};
  auto estimate = (*sender)->Preflight(ctx, recipients);
  fuzz::note("preflight", estimate);
  if (estimate) {
    fuzz::checkEstimate(*estimate, 9);
  } else {
    fuzz::checkKeyAbsent(estimate.error().message(), kKey, script);
  }
  for (int i = 0; i < 2; ++i) {  // the second send builds on the coin the first one left
    auto sent = (*sender)->Send(ctx, recipients[i]);
    fuzz::note("send", sent);
    if (!sent) fuzz::checkKeyAbsent(sent.error().message(), kKey, script);
  }
  cancel();
  return 0;
}
