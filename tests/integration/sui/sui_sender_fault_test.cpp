// The Sui sender against replies no real service gives.
#include <string>

#include <gtest/gtest.h>

#include "support/fault_peer.h"
#include "senders/sui/sui_sender.h"
#include "wallet/key_forms.h"

namespace velkor {
namespace {

using nlohmann::json;
using testing::FaultPeer;

const std::string kKey = std::string(64, '4');

std::unique_ptr<SuiTransferSender> newSender(const std::string& url) {
  auto s = NewSuiTransferSender(url, kKey, "0x5", 1000);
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
    auto est = newSender(peer.url("/graphql"))->Preflight(Context::background(), {"0x1"});
    ASSERT_FALSE(est.has_value());
    EXPECT_TRUE(est.error().message().starts_with(c.prefix)) << est.error().message();
    if (c.prefix == "解析 SUI 余额失败") {
      EXPECT_EQ(est.error().message(), c.prefix);
      EXPECT_EQ(est.error().cause(), nullptr);
    }
  }
}

// One reply that answers both the coin read and the execution, for results
// the sender must not take as a success.
TEST(SuiSendFaults, RefusesResultsThatDoNotMatchWhatWasSigned) {
  auto& peer = FaultPeer::shared();
  const std::string owner = suiAddressFromSeed([] {
    Ed25519Seed s;
    s.fill(0x44);
    return s;
  }());
  const json coin = {{"address", "0x5"}, {"version", 7}, {"digest", "11111111111111111111111111111111"},
                     {"owner", {{"__typename", "AddressOwner"}, {"address", {{"address", owner}}}}},
                     {"asMoveObject", {{"contents", {{"type", {{"repr",
                         "0x0000000000000000000000000000000000000000000000000000000000000002::coin::Coin<"
                         "0x0000000000000000000000000000000000000000000000000000000000000002::sui::SUI>"}}}}}}}};
  auto reply = [&](const json& effects) {
    return json{{"data", {{"object", coin}, {"epoch", {{"referenceGasPrice", "1000"}}},
                          {"executeTransaction", {{"effects", effects}}}}}}.dump();
  };
  const struct {
    std::string name;
    json effects;
    std::string message;
  } cases[] = {
      {"another digest", {{"digest", "4vJ9JU1bJJE96FWSJKvHsmmFADCg4gpZQff4P3bkLKi"}, {"status", "SUCCESS"}},
       "SUI 交易发送失败: executed digest differs from the signed transaction"},
      {"an unknown status", {{"digest", "x"}, {"status", "PENDING"}}, "SUI 交易发送失败: unknown execution status"},
      {"no effects", nullptr, "SUI 交易发送失败: execution result has no effects"},
      {"a status of the wrong type", {{"digest", "x"}, {"status", 1}},
       "SUI 交易发送失败: execution result has no digest or status"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer.set(testing::status(200, reply(c.effects)));
    auto r = newSender(peer.url("/graphql"))->Send(Context::background(), "0x" + std::string(63, '0') + "2");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.message);
  }
}

// A request in flight ends with the context, and the context's kind survives the wrapping.
TEST(SuiSendFaults, AHangingServiceEndsWithTheContext) {
  auto& peer = FaultPeer::shared();
  peer.set(testing::hang());
  auto [ctx, release] = Context::withTimeout(Context::background(), std::chrono::milliseconds(200));
  auto r = newSender(peer.url("/graphql"))->Send(ctx, "0x" + std::string(63, '0') + "2");
  release();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "构造 SUI 交易失败: context deadline exceeded");
  EXPECT_EQ(r.error().kind(), ErrorKind::DeadlineExceeded);
}

}  // namespace
}  // namespace velkor
