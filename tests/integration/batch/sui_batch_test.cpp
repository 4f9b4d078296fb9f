// Batch runs and preflights through the real Sui sender and the send engine,
// one payment per hundred addresses, against the GraphQL peer
// (tests/peers/sui_peer.mjs); every balance is read back through the peer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "batch/sender_factory.h"
#include "integration/batch/batch_run.h"
#include "integration/sui/sui_peer.h"
#include "send/send_errors.h"
#include "support/fault_peer.h"
#include "unit/batch/temp_file.h"

namespace velkor {
namespace {

using nlohmann::json;
using testing::oneAddressPerLine;
using testing::SuiPeer;
using testing::TempFile;

constexpr std::uint64_t sui = 1'000'000'000;  // MIST
const std::vector<std::string> ranges = {"1-100", "101-200", "201-250"};

std::vector<std::string> suiRecipients(int series, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "0x%056x%08x", 0xb0 + series, i + 1);
    out.push_back(buf);
  }
  return out;
}

class SuiBatch : public ::testing::Test {
 protected:
  static SuiPeer& peer() { return SuiPeer::shared(); }

  // Forgets every coin; payments must send exactly `amount` MIST to each.
  static void reset(std::uint64_t amount, std::uint64_t gasPrice = 1000) {
    peer().control({{"op", "reset"}, {"gasPrice", gasPrice}, {"expect", {{"amount", std::to_string(amount)}}}});
  }
  static void cueExecution(const std::string& kind, const std::string& message) {
    peer().control({{"op", "cue"}, {"kind", kind}, {"message", message}});
  }

  // A request paying `amount` SUI to every address of `file` from a new coin of `coin` MIST.
  static BatchSendRequest request(const std::string& key, const TempFile& file, const std::string& amount,
                                  std::uint64_t coin) {
    BatchSendRequest req;
    req.Chain = ChainSui;
    req.RPCURL = peer().url();
    req.PrivateKey = key;
    req.AddressFile = file.path();
    req.Amount = amount;
    req.SuiObjectID = "0x1";
    auto sender = CreateTransferSender(req);
    EXPECT_TRUE(sender.has_value()) << sender.error().message();
    req.SuiObjectID = peer().mint(sender ? (*sender)->SenderAddress() : "", coin);
    return req;
  }

  // Each address paid `amount` when `paid`, nothing otherwise, read back through the peer.
  static void expectBalances(const std::vector<std::string>& to, std::size_t from, std::size_t end, bool paid,
                             std::uint64_t amount) {
    const json balances = peer().state()["balances"];
    for (std::size_t i = from; i < end; ++i) {
      if (paid) {
        EXPECT_EQ(balances.value(to[i], ""), std::to_string(amount)) << to[i];
      } else {
        EXPECT_FALSE(balances.contains(to[i])) << to[i];
      }
    }
  }
  static void expectNoViolations() { EXPECT_EQ(peer().state()["violations"], json::array()); }

  // The 250 addresses went out in three payments of 100, 100 and 50, each
  // batch's confirmation line names its payment's digest, and every address
  // holds `amount`.
  static void expectPaidInThreePayments(const std::vector<std::string>& lines, const std::vector<std::string>& to,
                                        std::uint64_t amount) {
    const json state = peer().state();
    ASSERT_EQ(state["transactions"].size(), 3u);
    EXPECT_EQ(state["executions"], 3);
    for (std::size_t b = 0; b < 3; ++b) {
      const json& tx = state["transactions"][b];
      EXPECT_EQ(tx["recipients"].size(), b < 2 ? 100u : 50u);
      EXPECT_EQ(testing::countStartingWith(lines, "批次 " + ranges[b] + " 链上确认成功：" + tx["digest"].get<std::string>()),
                1);
    }
    expectBalances(to, 0, to.size(), true, amount);
    expectNoViolations();
  }
};

TEST_F(SuiBatch, TwoHundredFiftyAddressesArePaidOnceEachInThreePayments) {
  reset(sui / 1000);
  const auto to = suiRecipients(1, 250);
  TempFile file(oneAddressPerLine(to));
  const auto run = testing::runBatch(request("0x" + std::string(64, '4'), file, "0.001", 100 * sui));

  testing::expectCompleted(run, "SUI", 250);
  for (const std::string& range : ranges) {
    SCOPED_TRACE(range);
    EXPECT_EQ(testing::countStartingWith(run.lines, "批次 " + range + " 开始"), 1);
    EXPECT_EQ(testing::countStartingWith(run.lines, "批次 " + range + " 提交中"), 1);
    EXPECT_EQ(testing::countStartingWith(run.lines, "批次 " + range + " 链上确认成功："), 1);
    EXPECT_EQ(testing::countStartingWith(run.lines, "批次 " + range + " 完成"), 1);
  }
  EXPECT_EQ(run.lines.size(), 1u + 4u * 3u + 1u);
  expectPaidInThreePayments(run.lines, to, sui / 1000);
}

TEST_F(SuiBatch, PreflightShowsTheSimulatedCostPerBatchAndBlocksOneMistShort) {
  reset(2 * sui / 1000);
  const std::string key = "0x" + std::string(64, '5');
  TempFile file(oneAddressPerLine(suiRecipients(2, 250)));
  auto req = request(key, file, "0.002", 3000 * sui);
  const std::string from = CreateTransferSender(req).value()->SenderAddress();

  auto text = buildPreflightSummary(Context::background(), req);
  ASSERT_TRUE(text.has_value()) << text.error().message();
  const std::string feeCaption = "预估手续费(按首批模拟的 gas 预算 x 3 批，每批上限 1 SUI)";
  testing::expectPreflightText(text->text, {.label = "SUI",
                                       .count = 250,
                                       .address = from,
                                       .balance = 3000 * sui,
                                       .transfer = sui / 2,
                                       .decimals = 9,
                                       .feeCaption = feeCaption,
                                       .rawLine = true,
                                       .endpoint = testing::nodeOf(peer().url())});
  // The first hundred's budget: (3,000 computation units at 1,000 MIST and
  // 101 coins' storage at 988,000 MIST) plus 20 %, for each of three batches.
  EXPECT_NE(text->text.find("\n" + feeCaption + ": 0.3700368\n"), std::string::npos) << text->text;

  // Only the named coin pays: a richer coin beside it does not make a short
  // coin enough.
  testing::expectBlockedOneUnitShort(
      req,
      [&](const BigInt& mist, BatchSendRequest& r) {
        reset(2 * sui / 1000);
        peer().mint(from, 1000 * sui);
        r.SuiObjectID = peer().mint(from, static_cast<std::uint64_t>(mist));
      },
      9);
  EXPECT_EQ(peer().state()["executions"], 0);
}

// A payment that executes with FAILURE fails its hundred; the others are paid.
TEST_F(SuiBatch, AFailureFailsItsBatchAlone) {
  reset(sui / 1000);
  const auto to = suiRecipients(3, 250);
  TempFile file(oneAddressPerLine(to));
  const std::string reason = "Error in 3rd command, MoveAbort on cue";
  cueExecution("failure", reason);
  const auto run = testing::runBatch(request("0x" + std::string(64, '6'), file, "0.001", 100 * sui));

  ASSERT_TRUE(run.result.has_value()) << run.result.error().message();
  EXPECT_EQ(testing::countStartingWith(run.lines, "批次 1-100 失败：SUI 交易发送失败: " + reason), 1);
  EXPECT_EQ(testing::countStartingWith(run.lines, "批次 101-200 链上确认成功："), 1);
  EXPECT_EQ(testing::countStartingWith(run.lines, "批次 201-250 链上确认成功："), 1);
  EXPECT_EQ(run.lines.back(), "发送完成：成功 150，失败 100");
  expectBalances(to, 0, 100, false, 0);
  expectBalances(to, 100, 250, true, sui / 1000);
  expectNoViolations();
}

// A coin that cannot pay a batch stops the run with the fatal line, whether
// the sender sees it before signing or the execution fails on it; nothing
// after that batch is sent.
TEST_F(SuiBatch, ACoinThatRunsDryStopsTheRun) {
  const struct {
    std::string name;
    std::uint64_t coin;
    std::string cue;  // the first execution fails with this text; empty: none
    std::string failedRange;
    long paidBatches;
  } cases[] = {
      // 2.5 SUI pays the first hundred 0.02 each and its gas, not the second.
      {"the coin cannot hold the second batch", 5 * sui / 2, "", "101-200", 1},
      {"the first execution fails on the coin's balance", 100 * sui,
       "Error in 1st command, Insufficient coin balance for operation.", "1-100", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset(2 * sui / 100);
    const auto to = suiRecipients(4, 250);
    TempFile file(oneAddressPerLine(to));
    auto req = request("0x" + std::string(64, '7'), file, "0.02", c.coin);
    if (!c.cue.empty()) cueExecution("failure", c.cue);
    const auto run = testing::runBatch(req);

    ASSERT_FALSE(run.result.has_value());
    EXPECT_TRUE(isFatalSendError(run.result.error()));
    EXPECT_EQ(run.result.error().message(), "SUI 余额不足，无法继续发送");
    ASSERT_GE(run.lines.size(), 2u);
    EXPECT_EQ(testing::countStartingWith(run.lines, "批次 " + c.failedRange + " 失败：SUI 余额不足，无法继续发送"), 1);
    EXPECT_EQ(run.lines.back(), "检测到致命错误，已停止后续发送。成功 " + std::to_string(100 * c.paidBatches) +
                                    "，失败 100");
    EXPECT_EQ(peer().state()["executions"], 1);
    expectBalances(to, 0, 100, c.paidBatches == 1, 2 * sui / 100);
    expectBalances(to, 100, 250, false, 0);
  }
  expectNoViolations();
}

// A gas price that puts the budget above the cap: the preflight shows the
// refusal and blocks, and a run stops before anything executes.
TEST_F(SuiBatch, ABudgetAboveTheCapIsRefusedBeforeSending) {
  reset(sui / 1000, 300'000);
  TempFile file(oneAddressPerLine(suiRecipients(5, 150)));
  const auto req = request("0x" + std::string(64, '8'), file, "0.001", 1000 * sui);
  const std::string refusal = "SUI 交易 gas 预算 1.1997456 SUI 超过上限 1 SUI，已拒绝发送";

  auto text = buildPreflightSummary(Context::background(), req);
  ASSERT_TRUE(text.has_value()) << text.error().message();
  EXPECT_NE(text->text.find(": 首批模拟失败: " + refusal + "\n至少需要: 无法估算\n"), std::string::npos) << text->text;
  EXPECT_TRUE(text->text.ends_with("\n余额充足: 否\n余额不足，已阻止发送。")) << text->text;
  EXPECT_FALSE(text->enough);

  const auto run = testing::runBatch(req);
  ASSERT_FALSE(run.result.has_value());
  EXPECT_TRUE(isFatalSendError(run.result.error()));
  EXPECT_EQ(testing::countStartingWith(run.lines, "批次 1-100 失败：" + refusal), 1);
  EXPECT_EQ(run.lines.back(), "检测到致命错误，已停止后续发送。成功 0，失败 100");
  EXPECT_EQ(peer().state()["executions"], 0);
}

// Every execution's answer is lost on the way back: each payment is settled
// by the digest computed before sending, and paid once.
TEST_F(SuiBatch, LostAnswersAreSettledByDigest) {
  reset(sui / 1000);
  const auto to = suiRecipients(6, 250);
  TempFile file(oneAddressPerLine(to));
  testing::FaultPeer& proxy = testing::FaultPeer::shared();
  proxy.forward(peer().url(), {.after = {{"SuiExecute", testing::drop()}}});
  auto req = request("0x" + std::string(64, '9'), file, "0.001", 100 * sui);
  req.RPCURL = proxy.url("/graphql");

  const auto run = testing::runBatch(req);
  testing::expectCompleted(run, "SUI", 250);
  expectPaidInThreePayments(run.lines, to, sui / 1000);
  EXPECT_EQ(peer().state()["replays"], 0);
}

// Stop as the first payment is confirmed: nothing new is signed, what was
// sent is settled, and the log says exactly which hundreds were paid.
TEST_F(SuiBatch, StopMidRunSettlesWhatWasSentAndSendsNothingMore) {
  reset(sui / 1000);
  const auto to = suiRecipients(7, 250);
  TempFile file(oneAddressPerLine(to));
  const auto req = request("0x" + std::string(64, 'a'), file, "0.001", 100 * sui);
  // The first Stop of the window: the abandoning token stays open.
  auto [abandon, endSettling] = Context::withCancel(Context::background());
  auto [stopCtx, stop] = Context::withCancel(abandon);
  std::vector<std::string> lines;
  const auto result = RunBatchSend(
      SendTokens{stopCtx, abandon}, req,
      [&, stop = stop](const std::string& line) {
        lines.push_back(line);
        if (line.starts_with("批次 1-100 链上确认成功：")) stop();
      },
      newTransferSender);
  endSettling();

  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), ErrorKind::Cancelled);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with("批量发送已收到停止信号，正在结束当前任务。")) << lines.back();
  EXPECT_EQ(testing::countStartingWith(lines, "批次 201-250"), 0);
  const json state = peer().state();
  EXPECT_LE(state["executions"], 2);
  for (std::size_t b = 0; b < 2; ++b) {
    SCOPED_TRACE(ranges[b]);
    const bool paid = testing::countStartingWith(lines, "批次 " + ranges[b] + " 链上确认成功：") == 1;
    EXPECT_EQ(paid, b == 0 || state["executions"] == 2);
    EXPECT_EQ(testing::countStartingWith(lines, "批次 " + ranges[b] + " 结果未知"), 0);
    expectBalances(to, b * 100, (b + 1) * 100, paid, sui / 1000);
  }
  expectBalances(to, 200, 250, false, 0);
  expectNoViolations();
}

}  // namespace
}  // namespace velkor
