#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/endpoint.h"
#include "batch/sender_factory.h"

namespace velkor {
namespace {

// A local endpoint nobody listens on: a constructor that got this far would
// fail on the network, which none of the cases below may reach.
constexpr const char* deadEndpoint = "http://127.0.0.1:9";

BatchSendRequest request(Chain chain, const std::string& rpcURL, const std::string& key, const std::string& amount) {
  BatchSendRequest req;
  req.Chain = chain;
  req.RPCURL = rpcURL;
  req.PrivateKey = key;
  req.Amount = amount;
  return req;
}

TEST(SenderFactory, ChecksEndpointThenKeyThenAmount) {
  struct Case {
    std::string name;
    BatchSendRequest req;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"unknown chain without endpoint",
       request(Chain{7}, " ", "k", "1"),
       "没有可用的默认 RPC 地址"},
      {"unknown chain with endpoint", request(Chain{7}, deadEndpoint, "k", "1"), "不支持的链"},
      {"refused endpoint, no key, bad amount",
       request(ChainEVM, "http://198.51.100.7:8545", "", "abc"),
       std::string(endpointRefused)},
      {"negative chain with endpoint", request(Chain{-1}, deadEndpoint, "k", "1"), "不支持的链"},
      {"unknown chain, endpoint, no key", request(Chain{7}, deadEndpoint, "", "1"), "发送私钥不能为空"},
      {"EVM blank key, bad amount", request(ChainEVM, deadEndpoint, " \t\u3000", "abc"), "发送私钥不能为空"},
      {"Sol blank key, bad amount", request(ChainSol, "", "", "-1"), "发送私钥不能为空"},
      {"SUI blank key, bad amount", request(ChainSui, "", "\n", ""), "发送私钥不能为空"},
      {"APTOS blank key, bad amount", request(ChainAptos, "", " ", "1.5.5"), "发送私钥不能为空"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sender = CreateTransferSender(c.req);
    ASSERT_FALSE(sender.has_value());
    EXPECT_EQ(sender.error().message(), c.message);
    EXPECT_EQ(sender.error().cause(), nullptr);
  }
}

TEST(SenderFactory, AmountIsParsedWithTheChainsDecimalsBeforeTheConstructor) {
  // The key is unusable, so the parser's message (unchanged, no prefix) shows
  // that the constructor never ran.
  struct Case {
    Chain chain;
    std::string amount;
    std::string message;
  };
  const std::vector<Case> cases = {
      {ChainSol, "18446744073.709551616", "发送数量超过 uint64 范围"},  // 2^64 lamports
      {ChainSui, "18446744073.709551616", "发送数量超过 uint64 范围"},
      {ChainAptos, "184467440737.09551616", "发送数量超过 uint64 范围"},  // 2^64 octas
      {ChainSol, "0.0000000001", "小数位不能超过 9 位"},
      {ChainSui, "0.0000000001", "小数位不能超过 9 位"},
      {ChainAptos, "0.000000001", "小数位不能超过 8 位"},
      {ChainEVM, "1.0000000000000000001", "小数位不能超过 18 位"},
      {ChainEVM, "1e3", "发送数量只能包含数字和小数点"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    auto sender =
        newTransferSender(request(c.chain, deadEndpoint, "not-a-key", c.amount));
    ASSERT_FALSE(sender.has_value());
    EXPECT_EQ(sender.error().message(), c.message);
    EXPECT_EQ(sender.error().cause(), nullptr);
  }
}

TEST(SenderFactory, EvmAmountHasNoUpperBound) {
  // Far beyond 64 bits, yet accepted: the failure is the constructor's key check.
  auto sender = newTransferSender(
      request(ChainEVM, deadEndpoint, "not-a-key", "1000000000000000000000000000"));
  ASSERT_FALSE(sender.has_value());
  EXPECT_TRUE(sender.error().message().starts_with("EVM 私钥解析失败")) << sender.error().message();
}

}  // namespace
}  // namespace velkor
