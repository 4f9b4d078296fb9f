// What the fault table (tests/integration/faults) cannot show of the EVM
// sender: failed sends leave the nonce as it was (read back from the signed
// bytes), a cancel ends a send in flight, and bad recipients are refused
// before any request.
#include <gtest/gtest.h>

#include <thread>

#include "evm_peers.h"
#include "net/endpoint_display.h"
#include "send/send_errors.h"
#include "senders/evm/evm_sender.h"
#include "support/fault_peer.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FaultPeer;

// The same code path as the program with bounds short enough for a test.
std::pair<Context, Context::CancelFunc> shortSendContext(const Context& parent) {
  return Context::withTimeout(parent, 400ms);
}
const EvmSenderLimits shortLimits{.sendContext = shortSendContext, .preflightRequestTimeout = 400ms};

const std::string recipient = "0x3000000000000000000000000000000000000003";

json goodReplies() {
  return {{"eth_chainId", "0x1"},
          {"eth_getTransactionCount", "0x7"},
          {"eth_gasPrice", "0x3b9aca00"},
          {"eth_getBalance", "0xde0b6b3a7640000"},
          {"eth_sendRawTransaction", "0x" + std::string(64, '0')}};
}

json goodRepliesWith(const std::string& method, json reply) {
  json r = goodReplies();
  r[method] = std::move(reply);
  return r;
}

json rpcError(int code, const std::string& message) { return {{"__error", {{"code", code}, {"message", message}}}}; }

std::unique_ptr<EVMTransferSender> healthySender() {
  FaultPeer& peer = FaultPeer::shared();
  peer.set(testing::rpc(goodReplies()));
  auto s = NewEVMTransferSender(peer.url("/"), std::string(64, '7'), BigInt(1000), shortLimits);
  if (!s) throw std::runtime_error(s.error().message());
  return std::move(*s);
}

TEST(EvmSendFaults, SendFailuresKeepTheNonceAndSubmitAtMostOnce) {
  FaultPeer& peer = FaultPeer::shared();
  auto sender = healthySender();
  const std::string shown = endpointDisplay(peer.url("/"));
  const std::string gas = "获取 gasPrice 失败: ";
  const std::string sent = "交易发送失败: ";
  // A failure before the signature, a refusal and an unreadable answer to
  // the submission: none of them moves the nonce on.
  const struct {
    std::string name;
    json fault;
    std::string message;
    ErrorKind kind = ErrorKind::Plain;
  } cases[] = {
      {"hang", testing::hang(), gas + "context deadline exceeded", ErrorKind::DeadlineExceeded},
      {"rejected",
       testing::rpc(goodRepliesWith("eth_sendRawTransaction", rpcError(-32000, "nonce too low: next nonce 9, tx nonce 7"))),
       sent + "nonce too low: next nonce 9, tx nonce 7 (code -32000)"},
      {"submit bad JSON", testing::rpc(goodRepliesWith("eth_sendRawTransaction", {{"__raw", "nope"}})),
       sent + "malformed JSON-RPC reply to eth_sendRawTransaction from " + shown + ": not JSON: nope"},
  };
  std::vector<std::string> submitted;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer.set(c.fault);
    auto hash = sender->Send(Context::background(), recipient);
    ASSERT_FALSE(hash);
    EXPECT_EQ(hash.error().message(), c.message);
    EXPECT_EQ(hash.error().kind(), c.kind);
    int submissions = 0;
    for (const auto& call : peer.rpcCalls()) {
      if (call["method"] == "eth_sendRawTransaction") {
        ++submissions;
        submitted.push_back(call["params"][0]);
      }
    }
    EXPECT_LE(submissions, 1);
  }

  // Two good sends after all that: nonces 7 and 8, as if nothing had failed.
  peer.set(testing::rpc(goodReplies()));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(sender->Send(Context::background(), recipient));
  for (const auto& call : peer.rpcCalls()) {
    if (call["method"] == "eth_sendRawTransaction") submitted.push_back(call["params"][0]);
  }
  const auto txs = testing::decodeTransactions(submitted);
  ASSERT_EQ(txs.size(), 4u);  // the two rejected submissions, then the two good ones
  EXPECT_EQ(txs[0]["nonce"], 7);
  EXPECT_EQ(txs[1]["nonce"], 7);
  EXPECT_EQ(txs[2]["nonce"], 7);
  EXPECT_EQ(txs[3]["nonce"], 8);
}

TEST(EvmSendFaults, CancelEndsASendInFlightWithTheContextsError) {
  FaultPeer& peer = FaultPeer::shared();
  // A long bound, so only the cancel can end the request.
  auto made = NewEVMTransferSender((peer.set(testing::rpc(goodReplies())), peer.url("/")), std::string(64, '7'), BigInt(1));
  ASSERT_TRUE(made) << made.error().message();
  peer.set(testing::hang());
  auto [ctx, cancel] = Context::withCancel(Context::background());
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(200ms);
    cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  auto hash = (*made)->Send(ctx, recipient);
  const auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  ASSERT_FALSE(hash);
  EXPECT_EQ(hash.error().message(), "获取 gasPrice 失败: context canceled");
  EXPECT_EQ(hash.error().kind(), ErrorKind::Cancelled);
  EXPECT_LT(took, 1200ms);
}

TEST(EvmSendFaults, BadRecipientsAreRefusedBeforeAnyRequest) {
  FaultPeer& peer = FaultPeer::shared();
  auto sender = healthySender();
  peer.set(testing::rpc(goodReplies()));
  const std::string digits = "3000000000000000000000000000000000000003";
  for (const std::string& to : {"0x" + digits.substr(1), "0x" + digits + "0", "0x" + digits.substr(1) + "z",
                               std::string(), std::string("0x"), "3" + digits, " 0x" + digits}) {
    auto hash = sender->Send(Context::background(), to);
    ASSERT_FALSE(hash) << to;
    EXPECT_EQ(hash.error().message(), "EVM 接收地址格式错误") << to;
  }
  // Mixed case must be the EIP-55 checksum (…FEdcBA): one letter's case
  // flipped, or a checksum case on other digits, is a typo caught here.
  for (const std::string& to : {std::string("0x1000000000000000000000000000000000FEdcBa"),
                                std::string("0x1000000000000000000000000000000000fEdcBA"),
                                std::string("1000000000000000000000000000000000FEDcBA"),
                                std::string("0x1000000000000000000000000000000000FEdcBB")}) {
    auto hash = sender->Send(Context::background(), to);
    ASSERT_FALSE(hash) << to;
    EXPECT_EQ(hash.error().message(), "EVM 接收地址校验和错误（EIP-55）") << to;
    EXPECT_EQ(sender->CheckRecipient(to).error().message(), hash.error().message());
  }
  EXPECT_TRUE(peer.rpcCalls().empty());
}

}  // namespace
}  // namespace velkor
