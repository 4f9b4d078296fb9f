// The Sui sender against a GraphQL service whose replies are the fuzz input:
// the preflight and two payments (Start, then for each Sign, Submit and a
// look-up by digest) end within their bounds, without a crash, with the key
// in no text and an estimate that adds up. In a reply, $SELF stands for the
// sender's address and $DIGEST for the digest of the transaction the request
// names (simulated, executed or looked up), which the fuzzer could not guess.
#include <chrono>
#include <span>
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

// The digest of the transaction in the request's variables: the bytes of a
// simulation or an execution, or the digest a look-up names.
std::string requestDigest(const fuzz::ServedRequest& request) {
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("variables") || !body["variables"].is_object()) return {};
  const auto& vars = body["variables"];
  if (vars.contains("digest") && vars["digest"].is_string()) return vars["digest"].get<std::string>();
  if (!vars.contains("tx")) return {};
  const auto& tx = vars["tx"];
  const nlohmann::json* bytes = tx.is_string() ? &tx : nullptr;
  if (tx.is_object() && tx.contains("bcs") && tx["bcs"].is_object() && tx["bcs"].contains("value")) {
    bytes = &tx["bcs"]["value"];
  }
  if (!bytes || !bytes->is_string()) return {};
  auto decoded = base64Decode(bytes->get<std::string>());
  return decoded ? suiTransactionDigest(*decoded) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  auto& server = fuzz::ReplyServer::instance();

  auto sender = NewSuiSender(server.url(), std::string(kKey), std::string(kCoin), 1000000);
  if (!sender) fuzz::replyFault("sender not created", sender.error().message());
  static const std::string self = (*sender)->SenderAddress();  // the key never changes
  server.load(script, [](const fuzz::ServedRequest& request, std::string body) {
    replaceAll(body, "$SELF", self);
    if (body.find("$DIGEST") != std::string::npos) replaceAll(body, "$DIGEST", requestDigest(request));
    return body;
  });

  auto [ctx, cancel] = Context::withTimeout(Context::background(), 5s);
  const std::vector<std::string> recipients = {"0x" + std::string(63, '0') + "2", "0x" + std::string(64, 'a')};
  auto estimate = (*sender)->Preflight(ctx, recipients);
  fuzz::note("preflight", estimate);
  if (estimate) {
    fuzz::checkEstimate(*estimate, 9);
  } else {
    fuzz::checkKeyAbsent(estimate.error().message(), kKey, script);
  }
  auto started = (*sender)->Start(ctx);
  fuzz::note("start", started);
  if (!started) fuzz::checkKeyAbsent(started.error().message(), kKey, script);
  for (int i = 0; started && i < 2; ++i) {  // the second payment builds on the coin the first one left
    auto tx = (*sender)->Sign(ctx, std::span(recipients).subspan(i, 1));
    fuzz::note("sign", tx);
    if (!tx) {
      fuzz::checkKeyAbsent(tx.error().message(), kKey, script);
      continue;
    }
    const SubmitOutcome out = (*sender)->Submit(ctx, **tx);
    for (const auto& err : {out.error, out.evidence ? out.evidence->reason : std::nullopt}) {
      if (err) fuzz::checkKeyAbsent(err->message(), kKey, script);
    }
    const SignedTransaction* txs[] = {tx->get()};
    auto found = (*sender)->Status(ctx, txs);
    fuzz::note("status", found);
    if (!found) fuzz::checkKeyAbsent(found.error().message(), kKey, script);
    if (found && found->size() != 1) fuzz::replyFault("status answers for another number of payments", "");
  }
  cancel();
  return 0;
}
