// What the fault table (tests/integration/faults) cannot show of the EVM
// pipeline: making a sender asks nothing, a failed gas price read takes no
// nonce, each answer to a submission and to a look-up means what it says,
// Stop ends every step, and bad recipients are refused before any request.
#include <gtest/gtest.h>

#include <thread>

#include "evm_peers.h"
#include "net/endpoint_display.h"
#include "pipeline_steps.h"
#include "send/send_errors.h"
#include "senders/evm/evm_sender.h"
#include "senders/evm/evm_transfer.h"
#include "support/fault_peer.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FaultPeer;

// The program's code paths with bounds short enough for a test.
const EvmSenderLimits shortLimits{.requestTimeout = 400ms, .preflightRequestTimeout = 400ms};

const std::string recipient = "0x3000000000000000000000000000000000000003";
const std::string otherHash = "0x" + std::string(64, '0');

json goodReplies() {
  return {{"eth_chainId", "0x1"},
          {"eth_getTransactionCount", "0x7"},
          {"eth_gasPrice", "0x3b9aca00"},
          {"eth_getBalance", "0xde0b6b3a7640000"},
          {"eth_getTransactionReceipt", nullptr},
          {"eth_getTransactionByHash", nullptr}};
}

json goodRepliesWith(json changes) {
  json r = goodReplies();
  for (auto& [method, reply] : changes.items()) r[method] = reply;
  return r;
}

json rpcError(int code, const std::string& message) { return {{"__error", {{"code", code}, {"message", message}}}}; }

int countOf(const std::vector<json>& calls, const std::string& method) {
  return static_cast<int>(std::ranges::count_if(calls, [&](const json& c) { return c["method"] == method; }));
}

std::unique_ptr<EVMTransferSender> newSender(const std::string& url, const EvmSenderLimits& limits = shortLimits) {
  auto s = NewEVMTransferSender(url, std::string(64, '7'), BigInt(1000), limits);
  if (!s) throw std::runtime_error(s.error().message());
  return std::move(*s);
}

// A sender past its Start against a node answering `goodReplies`.
std::unique_ptr<EVMTransferSender> startedSender() {
  FaultPeer& peer = FaultPeer::shared();
  peer.set(testing::rpc(goodReplies()));
  auto s = newSender(peer.url("/"));
  if (auto started = s->Start(Context::background()); !started) throw std::runtime_error(started.error().message());
  return s;
}

std::uint64_t nonceOf(const SignedTransaction& tx, const std::vector<json>& calls) {
  for (const auto& c : calls) {
    if (c["method"] != "eth_sendRawTransaction") continue;
    const json decoded = testing::decodeTransactions({c["params"][0]}).front();
    if (decoded["hash"] == tx.id) return decoded["nonce"];
  }
  throw std::runtime_error("transaction " + tx.id + " was never submitted");
}

TEST(EvmSendFaults, MakingASenderAsksNothing) {
  FaultPeer& peer = FaultPeer::shared();
  peer.set(testing::hang());
  auto s = NewEVMTransferSender(peer.url("/"), std::string(64, '7'), BigInt(1), shortLimits);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_TRUE(peer.rpcCalls().empty());
}

TEST(EvmSendFaults, AFailedGasPriceReadTakesNoNonce) {
  FaultPeer& peer = FaultPeer::shared();
  auto sender = startedSender();
  // The messages of these faults are the table's (faults/evm_faults_test.cpp);
  // here only that none of them uses up a nonce.
  const json faults[] = {testing::hang(), testing::status(500, "boom"), testing::body("<html>"),
                         testing::rpc(goodRepliesWith({{"eth_gasPrice", rpcError(-32601, "Method not found")}})),
                         testing::rpc(goodRepliesWith({{"eth_gasPrice", "0xg"}}))};
  for (const auto& fault : faults) {
    peer.set(fault);
    const std::string one[] = {recipient};
    auto tx = sender->Sign(Context::background(), one);
    ASSERT_FALSE(tx) << fault.dump();
    EXPECT_TRUE(tx.error().message().starts_with("获取 gasPrice 失败: ")) << tx.error().message();
  }

  // Two transfers after all that: nonces 7 and 8, with one gas price reading.
  peer.set(testing::rpc(goodReplies()));
  auto first = testing::signOne(*sender, recipient);
  auto second = testing::signOne(*sender, recipient);
  EXPECT_EQ(countOf(peer.rpcCalls(), "eth_gasPrice"), 1);
  peer.set(testing::rpc(goodRepliesWith({{"eth_sendRawTransaction", first->id}})));
  EXPECT_EQ(sender->Submit(Context::background(), *first).state, SubmitState::Accepted);
  EXPECT_EQ(nonceOf(*first, peer.rpcCalls()), 7u);
  peer.set(testing::rpc(goodRepliesWith({{"eth_sendRawTransaction", second->id}})));
  EXPECT_EQ(sender->Submit(Context::background(), *second).state, SubmitState::Accepted);
  EXPECT_EQ(nonceOf(*second, peer.rpcCalls()), 8u);
}

// What each answer to a submission means. Every row submits a fresh
// transfer at nonce 7 once, with nothing signed after it.
TEST(EvmSendFaults, EachAnswerToASubmissionMeansWhatItSays) {
  FaultPeer& peer = FaultPeer::shared();
  const std::string url = peer.url("/");
  const std::string shown = endpointDisplay(url);
  const std::string sent = "交易发送失败: ";
  struct Case {
    std::string name;
    std::function<json(const std::string& id)> replies;  // the node's replies, given our transaction's id
    SubmitState state;
    std::string message;  // exact; "" for none; "<id>" stands for our id
    bool fatal = false;
    bool prefixOnly = false;
    std::function<void(FaultPeer&)> fault = nullptr;  // instead of replies
  };
  const auto withSubmit = [](json reply) {
    return [reply](const std::string&) { return goodRepliesWith({{"eth_sendRawTransaction", reply}}); };
  };
  const auto nonceTooLow = rpcError(-32000, "nonce too low: next nonce 8, tx nonce 7");
  const std::string spent = "EVM nonce 7 已被另一笔交易使用，交易 <id> 不会上链，已停止发送";
  const Case cases[] = {
      {"our hash", [](const std::string& id) { return goodRepliesWith({{"eth_sendRawTransaction", id}}); },
       SubmitState::Accepted, ""},
      {"another hash", withSubmit(otherHash), SubmitState::Refused,
       "EVM 节点返回的交易哈希 " + otherHash + " 与本地计算的 <id> 不一致，已停止发送", true},
      {"already known (geth)", withSubmit(rpcError(-32000, "already known")), SubmitState::Accepted, ""},
      {"already imported (anvil)", withSubmit(rpcError(-32003, "transaction already imported")),
       SubmitState::Accepted, ""},
      {"nonce too low, ours in a block",
       [&](const std::string&) {
         return goodRepliesWith({{"eth_sendRawTransaction", nonceTooLow},
                                 {"eth_getTransactionReceipt", {{"status", "0x1"}}}});
       },
       SubmitState::Accepted, ""},
      {"nonce too low, ours nowhere", withSubmit(nonceTooLow), SubmitState::Refused, spent, true},
      {"nonce too low, receipt unreadable",
       [&](const std::string&) {
         return goodRepliesWith({{"eth_sendRawTransaction", nonceTooLow},
                                 {"eth_getTransactionReceipt", rpcError(-32000, "busy")}});
       },
       SubmitState::NoReply, sent + "nonce too low: next nonce 8, tx nonce 7 (code -32000)"},
      {"another transaction of the key holds the nonce",
       withSubmit(rpcError(-32000, "replacement transaction underpriced")), SubmitState::Refused,
       "EVM nonce 7 已被交易池中本账户的另一笔交易占用，已停止发送", true},
      {"insufficient funds", withSubmit(rpcError(-32000, "insufficient funds for gas * price + value")),
       SubmitState::Refused, sent + "insufficient funds for gas * price + value (code -32000)"},
      {"underpriced", withSubmit(rpcError(-32000, "transaction underpriced")), SubmitState::Refused,
       sent + "transaction underpriced (code -32000)"},
      {"reply lost", nullptr, SubmitState::NoReply, sent + "POST " + shown + ": Empty reply from server", false, true,
       [](FaultPeer& p) { p.set(testing::rpc(goodRepliesWith({{"eth_sendRawTransaction", {{"__fault", testing::drop()}}}}))); }},
      {"no answer", nullptr, SubmitState::NoReply, sent + "POST " + shown + ": Operation timed out", false, true,
       [](FaultPeer& p) { p.set(testing::hang()); }},
      {"not JSON", withSubmit({{"__raw", "nope"}}), SubmitState::NoReply,
       sent + "malformed JSON-RPC reply to eth_sendRawTransaction from " + shown + ": not JSON: nope"},
      {"HTTP 500", nullptr, SubmitState::Refused, sent + "POST " + shown + ": HTTP/1.1 500 Internal Server Error: boom",
       false, false, [](FaultPeer& p) { p.set(testing::status(500, "boom")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sender = startedSender();
    auto tx = testing::signOne(*sender, recipient);
    if (c.fault) {
      c.fault(peer);
    } else {
      peer.set(testing::rpc(c.replies(tx->id)));
    }
    const SubmitOutcome out = sender->Submit(Context::background(), *tx);
    EXPECT_EQ(out.state, c.state);
    std::string want = c.message;
    if (auto at = want.find("<id>"); at != std::string::npos) want.replace(at, 4, tx->id);
    if (want.empty()) {
      EXPECT_FALSE(out.error) << out.error->message();
    } else if (!out.error) {
      ADD_FAILURE() << "no error, want " << want;
    } else {
      if (c.prefixOnly) {
        EXPECT_TRUE(out.error->message().starts_with(want)) << out.error->message();
      } else {
        EXPECT_EQ(out.error->message(), want);
      }
      EXPECT_EQ(isFatalSendError(*out.error), c.fatal && c.state == SubmitState::Refused) << out.error->message();
    }
    EXPECT_EQ(countOf(peer.rpcCalls(), "eth_sendRawTransaction"), 1);
  }

  // Nothing listens: the bytes surely never left.
  auto sender = startedSender();
  auto tx = testing::signOne(*sender, recipient);
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::freePort()) + "/";
  auto unreachable = newSender(refused);
  EXPECT_EQ(unreachable->Submit(Context::background(), *tx).state, SubmitState::Refused);
}

// Only a first submission's refusal frees its nonce: once one went without
// an answer, the bytes may be in the pool whatever a later one is told.
TEST(EvmSendFaults, ARefusedResendFreesNoNonce) {
  FaultPeer& peer = FaultPeer::shared();
  auto sender = startedSender();
  auto tx = testing::signOne(*sender, recipient);
  peer.set(testing::rpc(goodRepliesWith({{"eth_sendRawTransaction", {{"__fault", {{"mode", "drop"}}}}}})));
  ASSERT_EQ(sender->Submit(Context::background(), *tx).state, SubmitState::NoReply);
  peer.set(testing::rpc(goodRepliesWith({{"eth_sendRawTransaction", rpcError(-32000, "transaction underpriced")}})));
  const SubmitOutcome again = sender->Submit(Context::background(), *tx);
  ASSERT_EQ(again.state, SubmitState::Refused);
  EXPECT_EQ(again.error->message(), "交易发送失败: transaction underpriced (code -32000)");
  auto calls = peer.rpcCalls();
  EXPECT_EQ(countOf(calls, "eth_sendRawTransaction"), 1);  // no filler
  EXPECT_EQ(nonceOf(*tx, calls), 7u);

  peer.set(testing::rpc(goodReplies()));
  auto next = testing::signOne(*sender, recipient);
  peer.set(testing::rpc(goodRepliesWith({{"eth_sendRawTransaction", next->id}})));
  ASSERT_EQ(sender->Submit(Context::background(), *next).state, SubmitState::Accepted);
  EXPECT_EQ(nonceOf(*next, peer.rpcCalls()), 8u);
}

// What Status makes of each answer, and how few requests it needs.
TEST(EvmSendFaults, StatusReadsTheReceiptFirst) {
  FaultPeer& peer = FaultPeer::shared();
  const json known = {{"hash", otherHash}, {"blockNumber", nullptr}};
  struct Case {
    std::string name;
    json replies;
    std::optional<TxState> state;  // empty: an error, no evidence this time
    std::string reason;            // "<id>" stands for our id
    bool fatal = false;
    std::vector<std::string> asked;
  };
  const std::vector<std::string> receiptOnly = {"eth_getTransactionReceipt"};
  const std::vector<std::string> everything = {"eth_getTransactionReceipt", "eth_getTransactionByHash",
                                               "eth_getTransactionCount", "eth_getTransactionReceipt"};
  const Case cases[] = {
      {"executed", goodRepliesWith({{"eth_getTransactionReceipt", {{"status", "0x1"}}}}), TxState::Paid, "", false,
       receiptOnly},
      {"reverted", goodRepliesWith({{"eth_getTransactionReceipt", {{"status", "0x0"}}}}), TxState::Failed,
       "EVM 交易执行失败（回执 status 0，已回滚，未转账）：<id>", false, receiptOnly},
      {"in the pool", goodRepliesWith({{"eth_getTransactionByHash", known}}), TxState::Pending, "", false,
       {"eth_getTransactionReceipt", "eth_getTransactionByHash"}},
      {"unknown, nonce not reached", goodReplies(), TxState::NotFound, "", false,
       {"eth_getTransactionReceipt", "eth_getTransactionByHash", "eth_getTransactionCount"}},
      {"unknown, nonce spent by another", goodRepliesWith({{"eth_getTransactionCount", "0x8"}}), TxState::Failed,
       "EVM nonce 7 已被另一笔交易使用，交易 <id> 不会上链，已停止发送", true, everything},
      {"receipt without status", goodRepliesWith({{"eth_getTransactionReceipt", {{"root", otherHash}}}}),
       std::nullopt, "查询 EVM 交易回执失败: receipt without a status of 0x0 or 0x1: {\"root\":\"" + otherHash + "\"}",
       false, receiptOnly},
      {"receipt unreadable", goodRepliesWith({{"eth_getTransactionReceipt", rpcError(-32000, "busy")}}), std::nullopt,
       "查询 EVM 交易回执失败: busy (code -32000)", false, receiptOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sender = startedSender();
    auto tx = testing::signOne(*sender, recipient);  // never submitted: the pool is asked at once
    peer.set(testing::rpc(c.replies));
    auto found = testing::evidenceOf(*sender, *tx);
    std::string want = c.reason;
    if (auto at = want.find("<id>"); at != std::string::npos) want.replace(at, 4, tx->id);
    if (!c.state) {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error().message(), want);
    } else {
      ASSERT_TRUE(found) << found.error().message();
      EXPECT_EQ(found->state, *c.state);
      EXPECT_EQ(found->reason ? found->reason->message() : "", want);
      EXPECT_EQ(found->reason && isFatalSendError(*found->reason), c.fatal);
    }
    std::vector<std::string> asked;
    for (const auto& call : peer.rpcCalls()) asked.push_back(call["method"]);
    EXPECT_EQ(asked, c.asked);
  }

  // Between two looks at the pool a transaction without a receipt costs one
  // request; the first look after the node took it asks again after short pauses.
  auto sender = startedSender();
  auto tx = testing::signOne(*sender, recipient);
  peer.set(testing::rpc(goodRepliesWith({{"eth_sendRawTransaction", tx->id}})));
  ASSERT_EQ(sender->Submit(Context::background(), *tx).state, SubmitState::Accepted);
  peer.set(testing::rpc(goodReplies()));
  EXPECT_EQ(testing::evidenceOf(*sender, *tx)->state, TxState::Pending);
  const auto looks = std::size(evmFirstLookPauses) + 1;
  EXPECT_EQ(countOf(peer.rpcCalls(), "eth_getTransactionReceipt"), static_cast<int>(looks));
  EXPECT_EQ(peer.rpcCalls().size(), looks);
  peer.set(testing::rpc(goodReplies()));
  EXPECT_EQ(testing::evidenceOf(*sender, *tx)->state, TxState::Pending);
  EXPECT_EQ(peer.rpcCalls().size(), 1u);
}

// Stop pressed while the node holds a request: the call ends at once with
// the context's error, or, for a submission, as one without an answer.
TEST(EvmSendFaults, StopEndsEveryStepWithinASecond) {
  FaultPeer& peer = FaultPeer::shared();
  auto sender = startedSender();
  auto tx = testing::signOne(*sender, recipient);
  // A long bound, so only the cancel can end the request.
  const EvmSenderLimits patient{.requestTimeout = 60s, .preflightRequestTimeout = 60s};
  auto fresh = newSender(peer.url("/"), patient);
  peer.set(testing::hang());

  const auto stopSoon = [](auto step) {
    auto [ctx, cancel] = Context::withCancel(Context::background());
    std::thread canceller([cancel = cancel] {
      std::this_thread::sleep_for(200ms);
      cancel();
    });
    const auto began = std::chrono::steady_clock::now();
    auto result = step(ctx);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1200ms);
    canceller.join();
    return result;
  };
  auto started = stopSoon([&](const Context& ctx) { return fresh->Start(ctx); });
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message(), "获取 EVM chainID 失败: context canceled");
  EXPECT_EQ(started.error().kind(), ErrorKind::Cancelled);

  auto estimate = stopSoon([&](const Context& ctx) { return fresh->Preflight(ctx, {recipient}); });
  ASSERT_FALSE(estimate);
  EXPECT_EQ(estimate.error().message(), "获取 EVM 余额失败: context canceled");

  const SubmitOutcome out = stopSoon([&](const Context& ctx) { return fresh->Submit(ctx, *tx); });
  EXPECT_EQ(out.state, SubmitState::NoReply);
  EXPECT_EQ(out.error->message(), "交易发送失败: context canceled");
}

TEST(EvmSendFaults, BadRecipientsAreRefusedBeforeAnyRequest) {
  FaultPeer& peer = FaultPeer::shared();
  auto sender = startedSender();
  peer.set(testing::rpc(goodReplies()));
  const auto signFails = [&](const std::string& to, const std::string& message) {
    const std::string one[] = {to};
    auto tx = sender->Sign(Context::background(), one);
    ASSERT_FALSE(tx) << to;
    EXPECT_EQ(tx.error().message(), message) << to;
    EXPECT_EQ(sender->CheckRecipient(to).error().message(), message) << to;
  };
  const std::string digits = "3000000000000000000000000000000000000003";
  for (const std::string& to : {"0x" + digits.substr(1), "0x" + digits + "0", "0x" + digits.substr(1) + "z",
                                std::string(), std::string("0x"), "3" + digits, " 0x" + digits}) {
    signFails(to, "EVM 接收地址格式错误");
  }
  // Mixed case must be the EIP-55 checksum (…FEdcBA): one letter's case
  // flipped, or a checksum case on other digits, is a typo caught here.
  for (const std::string& to : {std::string("0x1000000000000000000000000000000000FEdcBa"),
                                std::string("0x1000000000000000000000000000000000fEdcBA"),
                                std::string("1000000000000000000000000000000000FEDcBA"),
                                std::string("0x1000000000000000000000000000000000FEdcBB")}) {
    signFails(to, "EVM 接收地址校验和错误（EIP-55）");
  }
  EXPECT_TRUE(peer.rpcCalls().empty());
}

}  // namespace
}  // namespace velkor
