// The Sui sender against replies no real service gives.
#include <string>

#include <gtest/gtest.h>

#include "senders/sui/sui_sender.h"
#include "support/fault_peer.h"
#include "wallet/key_forms.h"

namespace velkor {
namespace {

using nlohmann::json;
using testing::FaultPeer;

const std::string kKey = std::string(64, '4');
const std::vector<std::string> kOne = {"0x" + std::string(63, '0') + "2"};

std::unique_ptr<SuiSender> newSender(const std::string& url) {
  auto s = NewSuiSender(url, kKey, "0x5", 1000);
  EXPECT_TRUE(s.has_value());
  return s ? std::move(*s) : nullptr;
}

TEST(SuiPreflightFaults, NamesTheStepThatFailed) {
  auto& peer = FaultPeer::shared();
  const struct {
    std::string name;
    int status;
    std::string body;
    std::string prefix;
  } cases[] = {
      {"balance request fails", 500, "", "获取 SUI 余额失败: "},
      {"balance request rejected", 200, R"({"data":null,"errors":[{"message":"Request timed out"}]})",
       "获取 SUI 余额失败: Request timed out"},
      // The same reply answers both requests: a balance but no coin.
      {"no coin", 200, R"({"data":{"address":{"balance":{"totalBalance":"5"}}}})",
       "获取 SUI Gas/Coin 对象余额失败: coin object not found"},
      {"unreadable balance", 200, R"({"data":{"address":{"balance":{"totalBalance":"5e9"}}}})", "解析 SUI 余额失败"},
      {"no balance", 200, R"({"data":{"address":{"balance":null}}})", "解析 SUI 余额失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer.set(testing::status(c.status, c.body));
    auto est = newSender(peer.url("/graphql"))->Preflight(Context::background(), kOne);
    ASSERT_FALSE(est.has_value());
    EXPECT_TRUE(est.error().message().starts_with(c.prefix)) << est.error().message();
    if (c.prefix == "解析 SUI 余额失败") {
      EXPECT_EQ(est.error().message(), c.prefix);
      EXPECT_EQ(est.error().cause(), nullptr);
    }
  }
}

// One reply that answers the coin read, the simulation, the execution and the
// look-up, each from its own field; `effects` for the last two.
std::string replyWith(const json& effects) {
  const std::string owner = suiAddressFromSeed([] {
    Ed25519Seed s;
    s.fill(0x44);
    return s;
  }());
  const json coin = {{"address", "0x5"}, {"version", 7}, {"digest", "11111111111111111111111111111111"},
                     {"owner", {{"__typename", "AddressOwner"}, {"address", {{"address", owner}}}}},
                     {"asMoveObject", {{"contents", {{"type", {{"repr",
                         "0x0000000000000000000000000000000000000000000000000000000000000002::coin::Coin<"
                         "0x0000000000000000000000000000000000000000000000000000000000000002::sui::SUI>"}}},
                                                     {"json", {{"balance", "5000000000"}}}}}}}};
  const json gas = {{"gasSummary", {{"computationCost", 1000000}, {"storageCost", 1976000}, {"storageRebate", 978120}}}};
  return json{{"data", {{"object", coin}, {"epoch", {{"referenceGasPrice", "1000"}}},
                        {"simulateTransaction", {{"effects", {{"digest", "s"}, {"status", "SUCCESS"}, {"gasEffects", gas}}}}},
                        {"executeTransaction", {{"effects", effects}}},
                        {"transaction", {{"effects", effects}}}}}}.dump();
}

// A payment signed against `peer` while it answers well.
std::unique_ptr<SignedTransaction> signedPayment(FaultPeer& peer, SuiSender& s) {
  peer.set(testing::status(200, replyWith(nullptr)));
  EXPECT_TRUE(s.Start(Context::background()).has_value());
  auto tx = s.Sign(Context::background(), kOne);
  EXPECT_TRUE(tx.has_value()) << tx.error().message();
  return tx ? std::move(*tx) : nullptr;
}

// Effects that are not those of the payment signed, or that cannot be read,
// leave the payment open (never paid, never refused), and a look-up that
// shows them gives no evidence.
TEST(SuiSendFaults, EffectsThatDoNotMatchWhatWasSignedLeaveThePaymentOpen) {
  auto& peer = FaultPeer::shared();
  const struct {
    std::string name;
    json effects;
    std::string submitted;
    std::string looked;
  } cases[] = {
      {"another digest", {{"digest", "4vJ9JU1bJJE96FWSJKvHsmmFADCg4gpZQff4P3bkLKi"}, {"status", "SUCCESS"}},
       "SUI 交易发送失败: executed digest differs from the signed transaction",
       "SUI 交易查询失败: effects name another digest"},
      {"an unknown status", {{"digest", "x"}, {"status", "PENDING"}}, "SUI 交易发送失败: unknown execution status",
       "SUI 交易查询失败: unknown execution status"},
      {"no effects", nullptr, "SUI 交易发送失败: execution result has no effects",
       "SUI 交易查询失败: execution result has no effects"},
      {"a status of the wrong type", {{"digest", "x"}, {"status", 1}},
       "SUI 交易发送失败: execution result has no digest or status",
       "SUI 交易查询失败: execution result has no digest or status"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = newSender(peer.url("/graphql"));
    auto tx = signedPayment(peer, *s);
    ASSERT_NE(tx, nullptr);
    peer.set(testing::status(200, replyWith(c.effects)));
    const SubmitOutcome out = s->Submit(Context::background(), *tx);
    EXPECT_EQ(out.state, SubmitState::NoReply);
    ASSERT_TRUE(out.error.has_value());
    EXPECT_EQ(out.error->message(), c.submitted);

    const SignedTransaction* txs[] = {tx.get()};
    auto found = s->Status(Context::background(), txs);
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error().message(), c.looked);
  }
}

// A request in flight ends with the context, and the context's kind survives
// the wrapping; an execution cut short that way is left open.
TEST(SuiSendFaults, AHangingServiceEndsWithTheContext) {
  auto& peer = FaultPeer::shared();
  auto s = newSender(peer.url("/graphql"));
  auto tx = signedPayment(peer, *s);
  ASSERT_NE(tx, nullptr);
  peer.set(testing::hang());
  {
    auto [ctx, release] = Context::withTimeout(Context::background(), std::chrono::milliseconds(200));
    auto r = newSender(peer.url("/graphql"))->Start(ctx);
    release();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "构造 SUI 交易失败: context deadline exceeded");
    EXPECT_EQ(r.error().kind(), ErrorKind::DeadlineExceeded);
  }
  auto [ctx, release] = Context::withTimeout(Context::background(), std::chrono::milliseconds(200));
  const SubmitOutcome out = s->Submit(ctx, *tx);
  release();
  EXPECT_EQ(out.state, SubmitState::NoReply);
  ASSERT_TRUE(out.error.has_value());
  EXPECT_EQ(out.error->message(), "SUI 交易发送失败: context deadline exceeded");
}

}  // namespace
}  // namespace velkor
