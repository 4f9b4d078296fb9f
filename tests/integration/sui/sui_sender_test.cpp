#include "senders/sui/sui_sender.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sui_peer.h"

namespace velkor {
namespace {

using nlohmann::json;
using testing::SuiPeer;

constexpr std::uint64_t kSui = 1'000'000'000;  // MIST
constexpr std::uint64_t kBudget = 10'000'000;
const std::string kKey = "0x" + std::string(64, '3');

std::string recipient(int i) {
  std::string hex = std::to_string(i);
  return "0x" + std::string(64 - hex.size(), 'e') + hex;
}

class SuiSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer().control({{"op", "reset"}, {"gasPrice", 1000}, {"expect", {{"amount", std::to_string(kAmount)}, {"budget", std::to_string(kBudget)}}}});
    auto probe = NewSuiTransferSender(peer().url(), kKey, "0x1", kAmount);
    ASSERT_TRUE(probe.has_value());
    sender_ = (*probe)->SenderAddress();
  }

  static SuiPeer& peer() { return SuiPeer::shared(); }

  std::unique_ptr<SuiTransferSender> newSender(const std::string& coin, std::uint64_t amount = kAmount) {
    auto s = NewSuiTransferSender(peer().url(), kKey, "  " + coin + "\t", amount);
    EXPECT_TRUE(s.has_value()) << s.error().message();
    return s ? std::move(*s) : nullptr;
  }

  void expectNoViolations() { EXPECT_EQ(peer().state()["violations"], json::array()); }

  static constexpr std::uint64_t kAmount = kSui / 4;
  std::string sender_;
};

// The service's reads trail execution; with every read one version behind,
// only a sender that builds on the reference the last execution returned can
// send more than once.
TEST_F(SuiSenderTest, ChainsTheCoinVersionAcrossTransfersAndReturnsTheSdkDigest) {
  const std::string coin = peer().mint(sender_, 10 * kSui);
  peer().control({{"op", "lag"}, {"on", true}});
  auto s = newSender(coin);
  std::vector<std::string> digests;
  for (int i = 0; i < 3; ++i) {
    auto digest = s->Send(Context::background(), "  " + recipient(i) + "\n");
    ASSERT_TRUE(digest.has_value()) << digest.error().message();
    digests.push_back(*digest);
  }

  const json st = peer().state();
  ASSERT_EQ(st["transactions"].size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const json& tx = st["transactions"][i];
    EXPECT_EQ(tx["digest"], digests[i]);  // computed by the SDK from the bytes it received
    EXPECT_EQ(tx["status"], "SUCCESS");
    EXPECT_EQ(tx["sender"], sender_);
    EXPECT_EQ(tx["coin"], coin);
    EXPECT_EQ(tx["coinVersion"], std::to_string(i + 1));
    EXPECT_EQ(tx["recipient"], recipient(i));
    EXPECT_EQ(st["balances"][recipient(i)], std::to_string(kAmount));
  }
  expectNoViolations();
}

// A transaction that executes with a failure status is an error carrying the
// service's text; its gas object still advanced, and the next transfer builds on it.
TEST_F(SuiSenderTest, ReportsAFailureStatusWithTheServiceTextAndGoesOnFromTheChargedCoin) {
  const std::string coin = peer().mint(sender_, kAmount + kBudget - 1);  // amount > balance - budget
  auto s = newSender(coin);
  auto failed = s->Send(Context::background(), recipient(1));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "SUI 交易发送失败: Error in 1st command, Insufficient coin balance for operation.");

  const std::string rich = peer().mint(sender_, 5 * kSui);
  auto s2 = newSender(rich);
  peer().control({{"op", "cue"}, {"kind", "failure"}, {"message", "Insufficient Gas."}});
  auto cued = s2->Send(Context::background(), recipient(2));
  ASSERT_FALSE(cued.has_value());
  EXPECT_EQ(cued.error().message(), "SUI 交易发送失败: Insufficient Gas.");
  peer().control({{"op", "lag"}, {"on", true}});
  auto next = s2->Send(Context::background(), recipient(3));
  ASSERT_TRUE(next.has_value()) << next.error().message();

  const json txs = peer().state()["transactions"];
  ASSERT_EQ(txs.size(), 3u);
  EXPECT_EQ(txs[0]["status"], "FAILURE");
  EXPECT_EQ(txs[1]["status"], "FAILURE");
  EXPECT_EQ(txs[2]["coinVersion"], "2");
  EXPECT_EQ(txs[2]["status"], "SUCCESS");
  expectNoViolations();
}

// A request the service rejects leaves the coin as it was; a stale version is
// rejected too. Either way the next transfer reads the coin afresh.
TEST_F(SuiSenderTest, ReportsRejectionsUnchangedAndReadsTheCoinAfresh) {
  const std::string coin = peer().mint(sender_, 5 * kSui);
  auto s = newSender(coin);
  const std::string rejection = "Invalid argument: Invalid user signature: Signature is not valid: cued";
  peer().control({{"op", "cue"}, {"kind", "reject"}, {"message", rejection}});
  auto rejected = s->Send(Context::background(), recipient(1));
  ASSERT_FALSE(rejected.has_value());
  EXPECT_EQ(rejected.error().message(), "SUI 交易发送失败: " + rejection);

  ASSERT_TRUE(s->Send(Context::background(), recipient(2)).has_value());  // version 1 again
  peer().control({{"op", "bump"}, {"id", coin}});                       // someone else moves the coin on
  auto stale = s->Send(Context::background(), recipient(3));
  ASSERT_FALSE(stale.has_value());
  EXPECT_TRUE(stale.error().message().starts_with(
      "SUI 交易发送失败: Invalid argument: Transaction execution failed due to issues with transaction inputs"))
      << stale.error().message();
  EXPECT_NE(stale.error().message().find("is not available for consumption, current version: 3"), std::string::npos);

  auto fresh = s->Send(Context::background(), recipient(4));
  ASSERT_TRUE(fresh.has_value()) << fresh.error().message();
  const json txs = peer().state()["transactions"];
  ASSERT_EQ(txs.size(), 2u);
  EXPECT_EQ(txs[0]["coinVersion"], "1");
  EXPECT_EQ(txs[1]["coinVersion"], "3");
  expectNoViolations();
}

TEST_F(SuiSenderTest, ACancelledContextSendsNothing) {
  auto s = newSender(peer().mint(sender_, 5 * kSui));
  auto [ctx, cancel] = Context::withCancel(Context::background());
  cancel();
  auto r = s->Send(ctx, recipient(1));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), ErrorKind::Cancelled);
  EXPECT_EQ(r.error().message(), "context canceled");
  const json st = peer().state();
  EXPECT_EQ(st["queries"], 0);
  EXPECT_EQ(st["executions"], 0);
}

// Whatever cannot become a transfer fails before anything is signed or executed.
TEST_F(SuiSenderTest, RefusesToBuildFromAnUnusableCoinOrRecipient) {
  const std::string other = "0x" + std::string(64, 'a');
  const struct {
    std::string name;
    std::string coin;
    std::string to;
    std::string message;
  } cases[] = {
      {"no such coin", "0x" + std::string(64, '9'), recipient(1), "构造 SUI 交易失败: coin object not found"},
      {"someone else's coin", peer().mint(other, 5 * kSui), recipient(1), "构造 SUI 交易失败: coin is not owned by the sender"},
      {"a shared coin", peer().mint(sender_, 5 * kSui, {{"shared", true}}), recipient(1),
       "构造 SUI 交易失败: coin is not owned by an address"},
      {"not a SUI coin", peer().mint(sender_, 5 * kSui, {{"type", "0x2::coin::Coin<0xbeef::usdc::USDC>"}}), recipient(1),
       "构造 SUI 交易失败: object is not a Coin<0x2::sui::SUI>"},
      {"an object ID the service refuses", "1234", recipient(1), "构造 SUI 交易失败: Invalid SuiAddress: 1234"},
      {"a recipient without 0x", peer().mint(sender_, 5 * kSui), std::string(64, 'e'),
       "构造 SUI 交易失败: invalid Sui address: missing 0x prefix"},
      {"a recipient of 65 digits", peer().mint(sender_, 5 * kSui), "0x" + std::string(65, 'e'),
       "构造 SUI 交易失败: invalid Sui address: wrong length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = newSender(c.coin)->Send(Context::background(), c.to);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.message);
  }
  EXPECT_EQ(peer().state()["executions"], 0);
}

// The figure is the address's total over all its SUI coins; the fee counts the
// budget's number times the reference price per transfer.
TEST_F(SuiSenderTest, PreflightComparesTheTotalBalanceWithTransfersAndFees) {
  peer().mint(sender_, 15 * kSui);
  peer().mint(sender_, 7 * kSui);
  const std::vector<std::string> two = {recipient(1), recipient(2)};
  auto s = newSender("0x5", kSui);
  auto est = s->Preflight(Context::background(), two);
  ASSERT_TRUE(est.has_value()) << est.error().message();
  EXPECT_EQ(est->Summary(),
            "发送地址: " + sender_ + "\n当前余额: 22\n本次转账总额: 2\n预估手续费: 20\n至少需要: 22\n余额充足: 是");

  auto oneMistMore = newSender("0x5", kSui + 1)->Preflight(Context::background(), two);
  ASSERT_TRUE(oneMistMore.has_value());
  EXPECT_EQ(oneMistMore->RequiredDisplay, "22.000000002");
  EXPECT_FALSE(oneMistMore->Enough);

  auto none = newSender("0x5")->Preflight(Context::background(), {});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->RequiredDisplay, "0");
  EXPECT_TRUE(none->Enough);
  EXPECT_EQ(peer().state()["executions"], 0);
}

}  // namespace
}  // namespace velkor
