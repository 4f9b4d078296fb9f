// The Solana sender against a node whose replies are the fuzz input:
// preflight and one send end within their bounds, without a crash, with the
// key in no text and an estimate that adds up.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/base58.h"
#include "crypto/ed25519.h"
#include "reply_checks.h"
#include "reply_server.h"
#include "senders/sol/sol_sender.h"

using namespace velkor;
using namespace std::chrono_literals;

namespace {

// A keypair whose halves belong together: seed 1, 2, ..., 32 and its public key.
const std::string& keypairText() {
  static const std::string text = [] {
    Ed25519Seed seed;
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i + 1);
    const Ed25519PublicKey pub = ed25519PublicFromSeed(seed);
    Bytes pair(seed.begin(), seed.end());
    pair.insert(pair.end(), pub.begin(), pub.end());
    return base58Encode(pair);
  }();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  auto& server = fuzz::ReplyServer::instance();
  server.load(script);
  const std::string& key = keypairText();

  auto sender = NewSolTransferSender(server.url(), key, 1000000);
  if (!sender) fuzz::replyFault("sender not created", sender.error().message());
  auto [ctx, cancel] = Context::withTimeout(Context::background(), 5s);
  const std::vector<std::string> recipients = {"11111111111111111111111111111112",
                                               "SysvarRent111111111111111111111111111111111"};
  auto estimate = (*sender)->Preflight(ctx, recipients);
  fuzz::note("preflight", estimate);
  if (estimate) {
    fuzz::checkEstimate(*estimate, 9);
  } else {
    fuzz::checkKeyAbsent(estimate.error().message(), key, script);
  }
  auto sent = (*sender)->Send(ctx, recipients[0]);
  fuzz::note("send", sent);
  if (!sent) fuzz::checkKeyAbsent(sent.error().message(), key, script);
  cancel();
  return 0;
}
