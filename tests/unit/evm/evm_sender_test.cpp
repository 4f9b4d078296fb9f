// Construction failures that need no node: the URL and the key are refused
// before any request.
#include "senders/evm/evm_sender.h"

#include <gtest/gtest.h>

#include "support/peer_process.h"

namespace velkor {
namespace {

TEST(NewEVMTransferSender, RefusesUnusableUrlsAndKeysBeforeAnyRequest) {
  // Nothing listens here, so any request would fail with a connection error.
  const std::string url = "http://127.0.0.1:" + std::to_string(testing::freePort());
  const std::string key = std::string(64, '1');
  struct Case {
    std::string url;
    std::string key;
    std::string message;
  };
  const Case cases[] = {
      {"ftp://127.0.0.1/", key, "连接 EVM RPC 失败: unsupported URL scheme \"ftp\""},
      {"not a url", key, "连接 EVM RPC 失败: malformed URL"},
      {url, key.substr(1), "EVM 私钥解析失败: EVM 私钥应为 64 位十六进制"},
      {url, key + "1", "EVM 私钥解析失败: EVM 私钥应为 64 位十六进制"},
      {url, std::string(63, '1') + "g", "EVM 私钥解析失败: 私钥 hex 解析失败: invalid byte"},
      {url, std::string(64, '0'), "EVM 私钥解析失败: invalid private key, zero or negative"},
      {url, std::string(64, 'f'), "EVM 私钥解析失败: invalid private key, >=N"},
  };
  for (const auto& c : cases) {
    auto s = NewEVMTransferSender(c.url, c.key, BigInt(1));
    ASSERT_FALSE(s) << c.message;
    EXPECT_EQ(s.error().message(), c.message);
    EXPECT_EQ(s.error().message().find(c.key), std::string::npos);
  }
}

}  // namespace
}  // namespace velkor
