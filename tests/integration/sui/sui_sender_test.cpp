// The Sui sender's pipeline (Start, Sign, Submit, Status) and preflight
// against the GraphQL peer, which checks every payment with @mysten/sui.
#include "senders/sui/sui_sender.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "send/send_errors.h"
#include "senders/sui/sui_gas.h"
#include "sui_peer.h"
#include "support/fault_peer.h"

namespace velkor {
namespace {

using nlohmann::json;
using testing::SuiPeer;

constexpr std::uint64_t kSui = 1'000'000'000;  // MIST
const std::string kKey = "0x" + std::string(64, '3');

std::string recipient(int i) {
  std::string hex = std::to_string(i);
  return "0x" + std::string(64 - hex.size(), 'e') + hex;
}

std::vector<std::string> recipients(int from, int count) {
  std::vector<std::string> out;
  for (int i = from; i < from + count; ++i) out.push_back(recipient(i));
  return out;
}

std::uint64_t u64(const json& j) { return j.is_string() ? std::stoull(j.get<std::string>()) : j.get<std::uint64_t>(); }

SuiGasSummary summaryOf(const json& tx) {
  const json& gas = tx["effects"]["gasEffects"]["gasSummary"];
  return {u64(gas["computationCost"]), u64(gas["storageCost"]), u64(gas["storageRebate"])};
}

class SuiSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    auto probe = NewSuiSender(peer().url(), kKey, "0x1", kAmount);
    ASSERT_TRUE(probe.has_value());
    sender_ = (*probe)->SenderAddress();
  }

  static SuiPeer& peer() { return SuiPeer::shared(); }
  static void reset(std::uint64_t gasPrice = 1000) {
    peer().control({{"op", "reset"}, {"gasPrice", gasPrice}, {"expect", {{"amount", std::to_string(kAmount)}}}});
  }
  static void cue(const std::string& kind, const std::string& message, const std::string& on = "execute") {
    peer().control({{"op", "cue"}, {"kind", kind}, {"message", message}, {"on", on}});
  }

  std::unique_ptr<SuiSender> newSender(const std::string& coin, const std::string& url = peer().url()) {
    auto s = NewSuiSender(url, kKey, "  " + coin + "\t", kAmount);
    EXPECT_TRUE(s.has_value()) << s.error().message();
    return s ? std::move(*s) : nullptr;
  }
  // A sender whose Start read the coin; the balance Start returned is checked.
  std::unique_ptr<SuiSender> started(const std::string& coin, std::uint64_t balance,
                                     const std::string& url = peer().url()) {
    auto s = newSender(coin, url);
    auto start = s->Start(Context::background());
    EXPECT_TRUE(start.has_value()) << start.error().message();
    if (start) EXPECT_EQ(*start, balance);
    return s;
  }
  static std::unique_ptr<SignedTransaction> sign(SuiSender& s, const std::vector<std::string>& to) {
    auto tx = s.Sign(Context::background(), to);
    EXPECT_TRUE(tx.has_value()) << tx.error().message();
    return tx ? std::move(*tx) : nullptr;
  }
  // The evidence Submit answered with; a submission must come back final.
  static TxEvidence submitted(SuiSender& s, const std::unique_ptr<SignedTransaction>& tx) {
    if (!tx) return TxEvidence{};  // signing failed, and said so
    const SubmitOutcome out = s.Submit(Context::background(), *tx);
    EXPECT_EQ(out.state, SubmitState::Final) << (out.error ? out.error->message() : "");
    return out.evidence.value_or(TxEvidence{});
  }
  static TxEvidence status(SuiSender& s, const std::unique_ptr<SignedTransaction>& tx) {
    if (!tx) return TxEvidence{};
    const SignedTransaction* txs[] = {tx.get()};
    auto found = s.Status(Context::background(), txs);
    EXPECT_TRUE(found.has_value()) << found.error().message();
    return found && found->size() == 1 ? found->front() : TxEvidence{};
  }

  void expectNoViolations() { EXPECT_EQ(peer().state()["violations"], json::array()); }

  static constexpr std::uint64_t kAmount = kSui / 4;
  std::string sender_;
};

// One payment per batch, its budget the simulated charge of those very bytes
// plus the margin, what the run sets aside the amounts and that budget. With
// every read one version behind, only a sender that takes the coin's next
// version from the effects can pay a second batch.
TEST_F(SuiSenderTest, PaysABatchInOnePaymentBudgetedBySimulationAndChainsTheCoinThroughEffects) {
  const std::string coin = peer().mint(sender_, 100 * kSui);
  auto s = started(coin, 100 * kSui);
  peer().control({{"op", "lag"}, {"on", true}});
  // An address named twice is paid twice.
  const std::vector<std::vector<std::string>> batches = {
      {recipient(1), recipient(2), recipient(1)}, recipients(10, 100)};
  std::vector<std::unique_ptr<SignedTransaction>> signed_;
  for (const auto& batch : batches) {
    signed_.push_back(sign(*s, batch));
    ASSERT_NE(signed_.back(), nullptr);
    EXPECT_EQ(submitted(*s, signed_.back()).state, TxState::Paid);
  }

  const json st = peer().state();
  ASSERT_EQ(st["transactions"].size(), 2u);
  for (std::size_t b = 0; b < batches.size(); ++b) {
    SCOPED_TRACE(b);
    const json& tx = st["transactions"][b];
    EXPECT_EQ(tx["digest"], signed_[b]->id);  // computed by the SDK from the bytes it received
    EXPECT_EQ(tx["status"], "SUCCESS");
    EXPECT_EQ(tx["coinVersion"], std::to_string(b + 1));
    EXPECT_EQ(tx["recipients"], json(batches[b]));
    const BigInt budget = suiGasBudgetFor(summaryOf(tx));
    EXPECT_EQ(BigInt(tx["budget"].get<std::string>()), budget);
    EXPECT_EQ(signed_[b]->maxSpend, BigInt(kAmount) * batches[b].size() + budget);
  }
  EXPECT_EQ(st["simulations"], 2);
  EXPECT_EQ(st["balances"][recipient(1)], std::to_string(2 * kAmount));
  EXPECT_EQ(st["balances"][recipient(2)], std::to_string(kAmount));
  for (const auto& to : batches[1]) EXPECT_EQ(st["balances"][to], std::to_string(kAmount)) << to;
  expectNoViolations();
}

// A payment that executes with FAILURE pays nobody of its batch and carries
// the service's text; its coin still moved on, and the next batch builds on it.
TEST_F(SuiSenderTest, AFailureFailsTheWholeBatchAndTheNextOneGoesOnFromTheChargedCoin) {
  const std::string coin = peer().mint(sender_, 100 * kSui);
  auto s = started(coin, 100 * kSui);
  const std::string reason = "Error in 2nd command, Non-entry function invoked.";
  cue("failure", reason);
  auto failed = sign(*s, recipients(1, 3));
  const TxEvidence failure = submitted(*s, failed);
  EXPECT_EQ(failure.state, TxState::Failed);
  ASSERT_TRUE(failure.reason.has_value());
  EXPECT_EQ(failure.reason->message(), "SUI 交易发送失败: " + reason);
  EXPECT_FALSE(isFatalSendError(*failure.reason));
  EXPECT_FALSE(failure.failedRecipient.has_value());

  peer().control({{"op", "lag"}, {"on", true}});
  auto next = sign(*s, recipients(4, 2));
  EXPECT_EQ(submitted(*s, next).state, TxState::Paid);

  const json st = peer().state();
  ASSERT_EQ(st["transactions"].size(), 2u);
  EXPECT_EQ(st["transactions"][0]["status"], "FAILURE");
  EXPECT_EQ(st["transactions"][1]["coinVersion"], "2");
  for (const auto& to : recipients(1, 3)) EXPECT_FALSE(st["balances"].contains(to)) << to;
  for (const auto& to : recipients(4, 2)) EXPECT_EQ(st["balances"][to], std::to_string(kAmount));
  expectNoViolations();
}

// A coin that cannot pay the amounts or their gas makes every later payment
// fail too: that is fatal wherever it shows, with the reason kept as cause.
TEST_F(SuiSenderTest, ACoinThatCannotPayIsFatal) {
  const std::string refused =
      "Invalid argument: Transaction execution failed due to issues with transaction inputs, please review the "
      "errors and try again: Balance of gas object 9999999 is lower than the needed amount: 10000000.";
  const struct {
    std::string name;
    std::uint64_t coinBalance;
    std::string cueKind;  // empty: the peer's own gas rules decide
    std::string cueText;
    std::string cause;
    bool signs;  // the refusal comes from the execution, not from signing
  } cases[] = {
      {"the coin holds no more than the amounts", 2 * kAmount, "", "",
       "Gas/Coin 对象余额 0.5 SUI 不足以支付本批转账 0.5 SUI", false},
      {"the coin holds the amounts but not their gas", 2 * kAmount + 2'000'000, "", "",
       "SUI 交易模拟失败: Insufficient Gas.", false},
      {"gas exhausted in the execution", 5 * kSui, "failure", "Insufficient Gas.",
       "SUI 交易发送失败: Insufficient Gas.", true},
      {"the JSON-RPC form", 5 * kSui, "failure", "InsufficientCoinBalance in command 0",
       "SUI 交易发送失败: InsufficientCoinBalance in command 0", true},
      {"the execution refused for the budget", 5 * kSui, "reject", refused, "SUI 交易发送失败: " + refused, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = started(peer().mint(sender_, c.coinBalance), c.coinBalance);
    if (!c.cueKind.empty()) cue(c.cueKind, c.cueText);
    std::optional<Error> err;
    auto tx = s->Sign(Context::background(), recipients(1, 2));
    ASSERT_EQ(tx.has_value(), c.signs) << (tx ? "" : tx.error().message());
    if (!tx) {
      err = tx.error();
    } else {
      const SubmitOutcome out = s->Submit(Context::background(), **tx);
      err = out.evidence ? out.evidence->reason : out.error;
    }
    ASSERT_TRUE(err.has_value());
    EXPECT_TRUE(isFatalSendError(*err));
    EXPECT_EQ(err->message(), "SUI 余额不足，无法继续发送");
    ASSERT_NE(err->cause(), nullptr);
    EXPECT_EQ(err->cause()->message(), c.cause);
  }
  expectNoViolations();
}

// A gas price that makes the payment's budget pass the cap refuses it before
// anything executes, naming the budget and the cap: at 300,000 MIST a unit the
// simulation charges 999,788,000 (under the cap), its budget with the margin
// does not fit. Where the simulation runs out of gas at the cap itself, the
// refusal names the cap alone.
TEST_F(SuiSenderTest, ABudgetAboveTheCapIsRefusedBeforeSending) {
  const struct {
    std::uint64_t gasPrice;
    std::string message;
  } cases[] = {
      {300'000, "SUI 交易 gas 预算 1.1997456 SUI 超过上限 1 SUI，已拒绝发送"},
      {1'000'000, "SUI 交易 gas 预算超过上限 1 SUI，已拒绝发送"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gasPrice);
    reset(c.gasPrice);
    auto s = started(peer().mint(sender_, 1000 * kSui), 1000 * kSui);
    auto tx = s->Sign(Context::background(), recipients(1, 100));
    ASSERT_FALSE(tx.has_value());
    EXPECT_TRUE(isFatalSendError(tx.error()));
    EXPECT_EQ(tx.error().message(), c.message);
    EXPECT_EQ(peer().state()["executions"], 0);
  }
}

// A request the service refuses leaves the coin as it was; the next payment
// reads the coin afresh, which also finds a coin that someone else moved on.
TEST_F(SuiSenderTest, RefusalsAreReportedUnchangedAndTheCoinIsReadAfresh) {
  const std::string coin = peer().mint(sender_, 5 * kSui);
  auto s = started(coin, 5 * kSui);
  const std::string rejection = "Invalid argument: Invalid user signature: Signature is not valid: cued";
  cue("reject", rejection);
  auto first = sign(*s, recipients(1, 2));
  ASSERT_NE(first, nullptr);
  const SubmitOutcome refused = s->Submit(Context::background(), *first);
  ASSERT_EQ(refused.state, SubmitState::Refused);
  ASSERT_TRUE(refused.error.has_value());
  EXPECT_EQ(refused.error->message(), "SUI 交易发送失败: " + rejection);
  EXPECT_FALSE(isFatalSendError(*refused.error));

  peer().control({{"op", "bump"}, {"id", coin}});  // someone else moves the coin on
  auto fresh = sign(*s, recipients(3, 2));
  EXPECT_EQ(submitted(*s, fresh).state, TxState::Paid);

  // The coin is moved on again behind the sender's back: the simulation of the
  // next payment names a spent version and is refused, and the one after reads afresh.
  peer().control({{"op", "bump"}, {"id", coin}});
  auto stale = s->Sign(Context::background(), recipients(5, 2));
  ASSERT_FALSE(stale.has_value());
  EXPECT_TRUE(stale.error().message().starts_with(
      "SUI 交易模拟失败: Invalid argument: Transaction execution failed due to issues with transaction inputs"))
      << stale.error().message();
  EXPECT_NE(stale.error().message().find("is not available for consumption, current version: 4"), std::string::npos);
  auto last = sign(*s, recipients(5, 2));
  EXPECT_EQ(submitted(*s, last).state, TxState::Paid);

  const json txs = peer().state()["transactions"];
  ASSERT_EQ(txs.size(), 2u);
  EXPECT_EQ(txs[0]["coinVersion"], "2");
  EXPECT_EQ(txs[1]["coinVersion"], "4");
  expectNoViolations();
}

// An ended context signs nothing; a submission under it is left open, not refused.
TEST_F(SuiSenderTest, AnEndedContextSignsNothingAndLeavesASubmissionOpen) {
  auto s = started(peer().mint(sender_, 5 * kSui), 5 * kSui);
  auto tx = sign(*s, recipients(1, 1));
  ASSERT_NE(tx, nullptr);
  auto [ctx, cancel] = Context::withCancel(Context::background());
  cancel();
  auto unsigned_ = s->Sign(ctx, recipients(2, 1));
  ASSERT_FALSE(unsigned_.has_value());
  EXPECT_EQ(unsigned_.error().kind(), ErrorKind::Cancelled);
  const SubmitOutcome out = s->Submit(ctx, *tx);
  EXPECT_EQ(out.state, SubmitState::NoReply);
  EXPECT_EQ(peer().state()["executions"], 0);
}

// Whatever cannot become a payment fails before anything is signed or executed.
TEST_F(SuiSenderTest, RefusesAnUnusableCoinAtStartAndAMalformedRecipientAtSigning) {
  const std::string other = "0x" + std::string(64, 'a');
  const struct {
    std::string name;
    std::string coin;
    std::string message;
  } coins[] = {
      {"no such coin", "0x" + std::string(64, '9'), "构造 SUI 交易失败: coin object not found"},
      {"someone else's coin", peer().mint(other, 5 * kSui), "构造 SUI 交易失败: coin is not owned by the sender"},
      {"a shared coin", peer().mint(sender_, 5 * kSui, {{"shared", true}}),
       "构造 SUI 交易失败: coin is not owned by an address"},
      {"not a SUI coin", peer().mint(sender_, 5 * kSui, {{"type", "0x2::coin::Coin<0xbeef::usdc::USDC>"}}),
       "构造 SUI 交易失败: object is not a Coin<0x2::sui::SUI>"},
      {"an object ID the service refuses", "1234", "构造 SUI 交易失败: Invalid SuiAddress: 1234"},
  };
  for (const auto& c : coins) {
    SCOPED_TRACE(c.name);
    auto start = newSender(c.coin)->Start(Context::background());
    ASSERT_FALSE(start.has_value());
    EXPECT_EQ(start.error().message(), c.message);
  }

  const struct {
    std::string to;
    std::string message;
  } addresses[] = {
      {std::string(64, 'e'), "SUI 接收地址格式错误: address must start with 0x"},
      {"0x" + std::string(65, 'e'), "SUI 接收地址格式错误: address too long (65 of 64 hex digits)"},
      {recipient(1).substr(0, 65), "SUI 接收地址格式错误: address too short (63 of 64 hex digits)"},
      {"0x2", "SUI 接收地址格式错误: address too short (1 of 64 hex digits)"},
  };
  auto s = started(peer().mint(sender_, 5 * kSui), 5 * kSui);
  for (const auto& c : addresses) {
    SCOPED_TRACE(c.to);
    EXPECT_EQ(s->CheckRecipient(c.to).error().message(), c.message);
    auto tx = s->Sign(Context::background(), std::vector<std::string>{recipient(1), c.to});
    ASSERT_FALSE(tx.has_value());
    EXPECT_EQ(tx.error().message(), c.message);
  }
  EXPECT_EQ(peer().state()["executions"], 0);
  EXPECT_EQ(peer().state()["simulations"], 0);
}

// The named coin pays every transfer and holds each batch's budget, so the
// preflight weighs its balance, not the address's total, against the amounts
// and the first batch's simulated budget once per batch.
TEST_F(SuiSenderTest, PreflightWeighsTheNamedCoinAgainstTheAmountsAndABudgetPerBatch) {
  peer().mint(sender_, 15 * kSui);
  const std::vector<std::string> to = recipients(1, 250);
  // The first batch's budget: (1,000 + 20 × 100 units at 1,000 MIST + 101 coins × 988,000) × 1.2.
  const std::uint64_t budget = 123'345'600;
  const std::uint64_t required = 250 * kAmount + 3 * budget;
  const std::string coin = peer().mint(sender_, required);
  auto est = newSender(coin)->Preflight(Context::background(), to);
  ASSERT_TRUE(est.has_value()) << est.error().message();
  EXPECT_EQ(est->Summary(), "发送地址: " + sender_ +
                                "\n当前余额: 62.8700368\n本次转账总额: 62.5"
                                "\n预估手续费(按首批模拟的 gas 预算 x 3 批，每批上限 1 SUI): 0.3700368"
                                "\n至少需要: 62.8700368\n当前余额为 Gas/Coin 对象 " +
                                coin + " 的余额；地址 SUI 总余额: 77.8700368\n余额充足: 是");

  // One MIST short refuses, however much the address holds in other coins.
  auto shortOne = newSender(peer().mint(sender_, required - 1))->Preflight(Context::background(), to);
  ASSERT_TRUE(shortOne.has_value()) << shortOne.error().message();
  EXPECT_EQ(shortOne->RequiredDisplay, "62.8700368");
  EXPECT_FALSE(shortOne->Enough);

  auto none = newSender(coin)->Preflight(Context::background(), {});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->RequiredDisplay, "0");
  EXPECT_TRUE(none->Enough);
  EXPECT_EQ(peer().state()["executions"], 0);
}

// When the first batch could not go, the preflight says why and blocks the send.
TEST_F(SuiSenderTest, PreflightBlocksWhenTheFirstBatchCannotGo) {
  const struct {
    std::string name;
    std::uint64_t gasPrice;
    std::uint64_t coinBalance;
    std::string fee;
  } cases[] = {
      {"the coin does not hold the amounts", 1000, 2 * kAmount,
       "首批模拟失败: Gas/Coin 对象余额 0.5 SUI 不足以支付本批转账 0.5 SUI"},
      {"the budget passes the cap", 800'000, 1000 * kSui,
       "首批模拟失败: SUI 交易 gas 预算 1.0019568 SUI 超过上限 1 SUI，已拒绝发送"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset(c.gasPrice);
    auto est = newSender(peer().mint(sender_, c.coinBalance))->Preflight(Context::background(), recipients(1, 2));
    ASSERT_TRUE(est.has_value()) << est.error().message();
    EXPECT_EQ(est->FeeDisplay, c.fee);
    EXPECT_EQ(est->RequiredDisplay, "无法估算");
    EXPECT_FALSE(est->Enough);
  }
}

// The coin is checked as a payment would check it before its balance counts.
TEST_F(SuiSenderTest, PreflightRefusesAnUnusableCoin) {
  const struct {
    std::string name;
    std::string coin;
    std::string message;
  } cases[] = {
      {"no such coin", "0x" + std::string(64, '9'), "获取 SUI Gas/Coin 对象余额失败: coin object not found"},
      {"someone else's coin", peer().mint("0x" + std::string(64, 'a'), 5 * kSui),
       "获取 SUI Gas/Coin 对象余额失败: coin is not owned by the sender"},
      {"not a SUI coin", peer().mint(sender_, 5 * kSui, {{"type", "0x2::coin::Coin<0xbeef::usdc::USDC>"}}),
       "获取 SUI Gas/Coin 对象余额失败: object is not a Coin<0x2::sui::SUI>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto est = newSender(c.coin)->Preflight(Context::background(), {recipient(1)});
    ASSERT_FALSE(est.has_value());
    EXPECT_EQ(est.error().message(), c.message);
  }
}

// A proxy in front of the service passes the execution on and loses its
// answer: the submission is left open, and the digest computed before
// sending settles it, SUCCESS or FAILURE alike; a digest the service does not
// know is not found, and sending the identical bytes again pays nobody twice.
TEST_F(SuiSenderTest, AnExecutionWhoseAnswerIsLostIsSettledByItsDigest) {
  testing::FaultPeer& proxy = testing::FaultPeer::shared();
  proxy.forward(peer().url());
  const std::string coin = peer().mint(sender_, 10 * kSui);
  auto s = started(coin, 10 * kSui, proxy.url("/graphql"));
  proxy.forward(peer().url(), {.after = {{"SuiExecute", testing::drop()}}});

  auto paid = sign(*s, recipients(1, 2));
  ASSERT_NE(paid, nullptr);
  SubmitOutcome out = s->Submit(Context::background(), *paid);
  ASSERT_EQ(out.state, SubmitState::NoReply);
  ASSERT_TRUE(out.error.has_value());
  EXPECT_TRUE(out.error->message().starts_with("SUI 交易发送失败: POST " + proxy.url("") + ": "))
      << out.error->message();
  EXPECT_EQ(status(*s, paid).state, TxState::Paid);

  // Built on the coin as the looked-up effects left it.
  cue("failure", "MoveAbort on cue");
  auto failed = sign(*s, recipients(3, 2));
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(s->Submit(Context::background(), *failed).state, SubmitState::NoReply);
  const TxEvidence failure = status(*s, failed);
  EXPECT_EQ(failure.state, TxState::Failed);
  ASSERT_TRUE(failure.reason.has_value());
  EXPECT_EQ(failure.reason->message(), "SUI 交易发送失败: MoveAbort on cue");

  // Signed but never sent: unknown to the service. Then sent twice.
  auto later = sign(*s, recipients(5, 2));
  EXPECT_EQ(status(*s, later).state, TxState::NotFound);
  proxy.forward(peer().url());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(submitted(*s, later).state, TxState::Paid);

  const json st = peer().state();
  ASSERT_EQ(st["transactions"].size(), 3u);
  EXPECT_EQ(st["replays"], 1);
  EXPECT_EQ(st["transactions"][0]["digest"], paid->id);
  EXPECT_EQ(st["transactions"][1]["status"], "FAILURE");
  EXPECT_EQ(st["transactions"][1]["coinVersion"], "2");
  EXPECT_EQ(st["transactions"][2]["coinVersion"], "3");
  for (const auto& to : recipients(1, 2)) EXPECT_EQ(st["balances"][to], std::to_string(kAmount));
  for (const auto& to : recipients(3, 2)) EXPECT_FALSE(st["balances"].contains(to));
  for (const auto& to : recipients(5, 2)) EXPECT_EQ(st["balances"][to], std::to_string(kAmount));
  expectNoViolations();
}

}  // namespace
}  // namespace velkor
