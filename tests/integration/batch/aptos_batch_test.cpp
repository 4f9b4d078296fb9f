// Batch runs and preflights through the send engine and the real Aptos
// sender, one transaction per hundred addresses, against the REST peer
// (tests/peers/aptos_peer.mjs), whose mempool holds consecutive sequence
// numbers and whose ledger the balances are read back from.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "integration/aptos/aptos_peer_client.h"
#include "integration/batch/batch_run.h"
#include "send/send_errors.h"
#include "support/fault_peer.h"
#include "unit/batch/temp_file.h"

namespace velkor {
namespace {

using nlohmann::json;
using testing::longForm;
using testing::oneAddressPerLine;
using testing::TempFile;

constexpr std::uint64_t apt = 100'000'000;  // octas

// The factory's sender with a window of two transactions, so that a run of a
// few batches outlasts its window: the rest waits for the window to drain.
class TwoInFlight : public ChainSender {
 public:
  explicit TwoInFlight(std::unique_ptr<ChainSender> inner) : inner_(std::move(inner)) {}
  PipelineShape Shape() const override {
    PipelineShape s = inner_->Shape();
    s.maxInFlight = 2;
    return s;
  }
  Result<BigInt> Start(const Context& ctx) override { return inner_->Start(ctx); }
  Result<std::unique_ptr<SignedTransaction>> Sign(const Context& ctx, std::span<const std::string> to) override {
    return inner_->Sign(ctx, to);
  }
  SubmitOutcome Submit(const Context& ctx, const SignedTransaction& tx) override { return inner_->Submit(ctx, tx); }
  Result<std::vector<TxEvidence>> Status(const Context& ctx, std::span<const SignedTransaction* const> txs) override {
    return inner_->Status(ctx, txs);
  }
  Result<SendEstimate> Preflight(const Context& ctx, const std::vector<std::string>& to) override {
    return inner_->Preflight(ctx, to);
  }
  std::string SenderAddress() override { return inner_->SenderAddress(); }
  Result<> CheckRecipient(const std::string& to) const override { return inner_->CheckRecipient(to); }

 private:
  std::unique_ptr<ChainSender> inner_;
};

SenderResult twoInFlight(const BatchSendRequest& req) {
  auto made = newTransferSender(req);
  if (!made) return made;
  return std::unique_ptr<ChainSender>(std::make_unique<TwoInFlight>(std::move(*made)));
}

class AptosBatch : public testing::AptosPeerTest {
 protected:
  BatchSendRequest request(const std::string& file, const std::string& amount, const std::string& url = "") {
    BatchSendRequest req;
    req.Chain = ChainAptos;
    req.RPCURL = url.empty() ? peer.baseUrl() : url;
    req.PrivateKey = testing::senderKey;
    req.AddressFile = file;
    req.Amount = amount;
    return req;
  }
  // The addresses of `to` from `first` to `last` (1-based, inclusive) hold
  // `octas`, read from the ledger.
  void expectBalances(const std::vector<std::string>& to, std::size_t first, std::size_t last, const std::string& octas) {
    const json balances = peer.state()["balances"];
    for (std::size_t i = first - 1; i < last; ++i) {
      const std::string held = balances.value(longForm(to[i]), "0");
      EXPECT_EQ(held, octas) << "recipient " << i + 1;
    }
  }
  void expectBatchPaid(const std::vector<std::string>& lines, const std::string& range) {
    SCOPED_TRACE(range);
    for (const std::string step : {" 开始", " 提交中", " 链上确认成功：0x", " 完成"}) {
      EXPECT_EQ(testing::countStartingWith(lines, "批次 " + range + step), 1) << step;
    }
  }
};

// Batch k+1 is signed and submitted while batch k is pending: several sit in
// the mempool at once, and each recipient is paid once.
TEST_F(AptosBatch, AThousandAddressesArePaidOnceWithBatchesInTheMempoolTogether) {
  peer.fund(senderAddress(), std::to_string(100 * apt));
  peer.cue({{"pendingMs", 300}});
  const auto to = testing::recipients(1000);
  TempFile file(oneAddressPerLine(to));

  // The node typed as a user may paste it: without the REST base "/v1".
  const auto run = testing::runBatch(request(file.path(), "0.001", testing::nodeOf(peer.baseUrl()) + "/"));
  testing::expectCompleted(run, "APTOS", 1000);
  for (int b = 0; b < 10; ++b) expectBatchPaid(run.lines, std::to_string(b * 100 + 1) + "-" + std::to_string(b * 100 + 100));
  EXPECT_EQ(run.lines.size(), 1u + 4u * 10u + 1u);

  const json state = peer.state();
  EXPECT_GE(state["mostUncommitted"], 5) << "batches in flight together";
  ASSERT_EQ(state["committed"].size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(state["committed"][i]["sequence_number"], std::to_string(i));
  expectBalances(to, 1, 1000, std::to_string(apt / 1000));
  EXPECT_EQ(peer.requests("submit").size(), 10u);
  expectNoViolations();
}

// A transaction that commits with a failure (here a recipient that refuses
// coin) fails its own batch; the others are paid.
TEST_F(AptosBatch, ACommittedFailureFailsItsBatchOnly) {
  peer.fund(senderAddress(), std::to_string(100 * apt));
  const std::string vmStatus =
      "Move abort in 0x1::aptos_account: EACCOUNT_DOES_NOT_ACCEPT_DIRECT_COIN_TRANSFERS(0x50003): Account opted out";
  peer.cue({{"failVmStatus", vmStatus}, {"pendingMs", 100}});
  const auto to = testing::recipients(250);
  TempFile file(oneAddressPerLine(to));

  const auto run = testing::runBatch(request(file.path(), "0.001"));
  ASSERT_TRUE(run.result.has_value()) << run.result.error().message();
  EXPECT_EQ(testing::countStartingWith(run.lines, "批次 1-100 失败：APTOS 交易确认失败: " + vmStatus), 1);
  expectBatchPaid(run.lines, "101-200");
  expectBatchPaid(run.lines, "201-250");
  EXPECT_EQ(run.lines.back(), "发送完成：成功 150，失败 100");
  expectBalances(to, 1, 100, "0");
  expectBalances(to, 101, 250, std::to_string(apt / 1000));
  expectNoViolations();
}

// The mempool discards the transaction at sequence number 0 (the first batch,
// whichever of the two in flight reaches it first): the one behind it waits on
// the gap until both are past their expiration, and both fail as not executed.
// Only then are their sequence numbers signed again, for the next batches.
TEST_F(AptosBatch, ADiscardedTransactionHoldsTheNextOnesUntilTheyExpire) {
  peer.fund(senderAddress(), std::to_string(100 * apt));
  peer.cue({{"discardSequence", 0}, {"pendingMs", 200}, {"expireAfterMs", 1500}});
  const auto to = testing::recipients(500);
  TempFile file(oneAddressPerLine(to));

  std::vector<std::string> lines;
  const auto result = RunBatchSend(Context::background(), request(file.path(), "0.001"),
                                   [&](const std::string& line) { lines.push_back(line); }, twoInFlight);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  for (const std::string range : {"1-100", "101-200"}) {
    EXPECT_EQ(testing::countStartingWith(lines, "批次 " + range + " 失败：APTOS 交易确认失败: transaction 0x"), 1) << range;
  }
  for (const std::string range : {"201-300", "301-400", "401-500"}) expectBatchPaid(lines, range);
  EXPECT_EQ(lines.back(), "发送完成：成功 300，失败 200");

  const json state = peer.state();
  ASSERT_EQ(state["committed"].size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(state["committed"][i]["sequence_number"], std::to_string(i));
  EXPECT_EQ(state["committed"][0]["recipients"][0], longForm(to[200]));
  expectBalances(to, 1, 200, "0");
  expectBalances(to, 201, 500, std::to_string(apt / 1000));
  EXPECT_EQ(peer.requests("ledger").size() >= 2, true) << "Start again after the window drained";
  expectNoViolations();  // the peer records a sequence number signed again while still in use
}

// Every submission's answer is lost: each transaction is settled by its own
// hash, none is sent twice, and every recipient is paid once.
TEST_F(AptosBatch, LostRepliesAreSettledByTheirHashes) {
  testing::FaultPeer proxy;
  proxy.forward(peer.baseUrl(), {.after = {{"POST /v1/transactions$", testing::drop()}}});
  peer.fund(senderAddress(), std::to_string(100 * apt));
  const auto to = testing::recipients(250);
  TempFile file(oneAddressPerLine(to));

  const auto run = testing::runBatch(request(file.path(), "0.001", proxy.url("/v1")));
  testing::expectCompleted(run, "APTOS", 250);
  EXPECT_EQ(peer.requests("submit").size(), 3u);
  expectBalances(to, 1, 250, std::to_string(apt / 1000));
  expectNoViolations();
}

TEST_F(AptosBatch, PreflightShowsTheCostAndBlocksOneOctaShort) {
  peer.fund(senderAddress(), std::to_string(3 * apt));
  TempFile file(oneAddressPerLine(testing::recipients(250)));
  const auto req = request(file.path(), "0.002");

  auto text = buildPreflightSummary(Context::background(), req);
  ASSERT_TRUE(text.has_value()) << text.error().message();
  testing::expectPreflightText(text->text, {.label = "APTOS",
                                       .count = 250,
                                       .address = senderAddress(),
                                       .balance = 3 * apt,
                                       .transfer = apt / 2,
                                       .decimals = 8,
                                       .feeCaption = "预估手续费(按每批模拟 x 批次数)",
                                       .requiredCaption = "预计至少需要",
                                       .rawLine = true,
                                       .endpoint = testing::nodeOf(peer.baseUrl())});
  EXPECT_TRUE(testing::splitLines(text->text)[7].ends_with("批次数=3")) << text->text;

  testing::expectBlockedOneUnitShort(
      req, [&](const BigInt& octas, BatchSendRequest&) { peer.fund(senderAddress(), octas.str()); }, 8, "预计至少需要");
  EXPECT_EQ(peer.state()["committed"].size(), 0u);
}

// A first batch whose simulation fails: its VM status stands in for the fee,
// and the send is refused before anything is submitted.
TEST_F(AptosBatch, PreflightShowsAFailedSimulationAndRefuses) {
  peer.fund(senderAddress(), "1000");
  TempFile file(oneAddressPerLine(testing::recipients(3)));
  auto text = buildPreflightSummary(Context::background(), request(file.path(), "0.001"));
  ASSERT_TRUE(text.has_value()) << text.error().message();
  EXPECT_FALSE(text->enough);
  EXPECT_EQ(text->text, "发送前预检：链=APTOS，地址数=3\nRPC：" + testing::nodeOf(peer.baseUrl()) +
                            "\n发送地址: " + senderAddress() +
                       "\n当前余额: 0.00001\n本次转账总额: 0.003\n预估手续费(按每批模拟 x 批次数): 首批模拟失败: Move abort "
                       "in 0x1::fungible_asset: EINSUFFICIENT_BALANCE(0x10004): Not enough balance\n预计至少需要: "
                       "无法估算\n余额充足: 否\n余额不足，已阻止发送。");
  EXPECT_TRUE(peer.requests("submit").empty());
}

// The balance pays the first batch and half the second: the second batch is
// never submitted (the run keeps the first one's most aside), and the run
// stops on it with the chain's fatal line.
TEST_F(AptosBatch, ASenderThatRunsDryStopsAtTheFirstBatchItCannotPay) {
  peer.fund(senderAddress(), std::to_string(3 * apt / 2));
  const auto to = testing::recipients(250);
  TempFile file(oneAddressPerLine(to));

  const auto run = testing::runBatch(request(file.path(), "0.01"));
  ASSERT_FALSE(run.result.has_value());
  EXPECT_TRUE(isFatalSendError(run.result.error()));
  EXPECT_EQ(run.result.error().message(), "APTOS 余额不足，无法继续发送");
  EXPECT_EQ(testing::countStartingWith(run.lines, "批次 101-200 失败：APTOS 余额不足，无法继续发送"), 1);
  EXPECT_EQ(run.lines.back(), "检测到致命错误，已停止后续发送。成功 100，失败 100");

  const json state = peer.state();
  ASSERT_EQ(state["committed"].size(), 1u) << "no committed failure at all";
  EXPECT_EQ(state["committed"][0]["success"], true);
  EXPECT_EQ(peer.requests("submit").size(), 1u);
  expectNoViolations();
}

// Stop with two batches in flight: nothing new is sent, both are settled from
// the ledger and reported, and the batches never sent are neither paid nor
// counted.
TEST_F(AptosBatch, StopSettlesWhatIsInFlightAndSendsNothingMore) {
  peer.fund(senderAddress(), std::to_string(100 * apt));
  peer.cue({{"pendingMs", 400}});
  const auto to = testing::recipients(500);
  TempFile file(oneAddressPerLine(to));
  auto [abandon, giveUp] = Context::withCancel(Context::background());
  auto [stop, cancel] = Context::withCancel(abandon);
  std::vector<std::string> lines;
  const auto result = RunBatchSend(SendTokens{stop, abandon}, request(file.path(), "0.001"),
                                   [&, cancel = cancel](const std::string& line) {
                                     lines.push_back(line);
                                     if (line == "批次 1-100 提交中") cancel();
                                   },
                                   twoInFlight);
  giveUp();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), ErrorKind::Cancelled);
  expectBatchPaid(lines, "1-100");
  expectBatchPaid(lines, "101-200");
  EXPECT_EQ(testing::countStartingWith(lines, "批次 201-300"), 0);
  EXPECT_EQ(lines.back(), "批量发送已收到停止信号，正在结束当前任务。");
  EXPECT_EQ(peer.requests("submit").size(), 2u);
  expectBalances(to, 1, 200, std::to_string(apt / 1000));
  expectBalances(to, 201, 500, "0");
  expectNoViolations();
}

// Stop (here one token that also ends the settling) while a submitted batch
// is pending: it is reported unknown with its hash, never as paid or failed.
TEST_F(AptosBatch, StopWithoutSettlingReportsThePendingBatchUnknownWithItsHash) {
  peer.fund(senderAddress(), std::to_string(100 * apt));
  peer.cue({{"pendingMs", -1}});
  TempFile file(oneAddressPerLine(testing::recipients(100)));
  auto [ctx, stop] = Context::withCancel(Context::background());
  const std::string pollPath = "/v1/transactions/by_hash/";
  std::string polled;
  std::thread stopper([&, stop = stop] {
    for (int i = 0; i < 500 && peer.requests("by_hash").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto polls = peer.requests("by_hash");
    if (!polls.empty()) polled = polls.front()["url"].get<std::string>().substr(pollPath.size());
    stop();
  });
  std::vector<std::string> lines;
  const auto result = RunBatchSend(ctx, request(file.path(), "0.001"), [&](const std::string& line) { lines.push_back(line); });
  stopper.join();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), ErrorKind::Cancelled);
  ASSERT_FALSE(polled.empty());
  EXPECT_EQ(peer.requests("submit").size(), 1u);
  EXPECT_EQ(peer.state()["committed"], json::array());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "批次 1-100 结果未知：" + polled + "（停止时尚未确认，结果未知）");
  EXPECT_EQ(lines.back(), "批量发送已收到停止信号，正在结束当前任务。成功 0，失败 0，未知 100");
  expectNoViolations();
}

}  // namespace
}  // namespace velkor
