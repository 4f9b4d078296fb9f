// Recipient addresses, sender keys and node URLs the Aptos sender refuses or
// accepts, with the texts the user sees.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/hex.h"
#include "senders/aptos/aptos_address.h"
#include "senders/aptos/aptos_key.h"
#include "senders/aptos/aptos_sender.h"

namespace velkor {
namespace {

const std::string oneLong = "0x" + std::string(63, '0') + "1";

TEST(AptosAddressText, AcceptedFormsAreRightAlignedIn32Bytes) {
  const struct {
    std::string text, longForm;
  } cases[] = {
      {"0x1", oneLong},
      {"1", oneLong},
      {"0x01", oneLong},
      {"0xABC", "0x" + std::string(61, '0') + "abc"},
      {"aBcD", "0x" + std::string(60, '0') + "abcd"},
      {"0x" + std::string(64, 'f'), "0x" + std::string(64, 'f')},
      {std::string(64, '0'), "0x" + std::string(64, '0')},
  };
  for (const auto& c : cases) {
    auto a = parseAptosAddress(c.text);
    ASSERT_TRUE(a.has_value()) << c.text << ": " << a.error().message();
    EXPECT_EQ(aptosAddressLong(*a), c.longForm) << c.text;
  }
}

TEST(AptosAddressText, RefusedFormsNameTheFault) {
  const struct {
    std::string text, reason;
  } cases[] = {
      {"", "address too short"},
      {"0x", "address too short"},
      {"0X1", "address is not hex"},
      {std::string(65, '1'), "address too long"},
      {"0x" + std::string(65, '1'), "address too long"},
      {"0xg1", "address is not hex"},
      {"0x0x1", "address is not hex"},
      {" 0x1", "address is not hex"},
      {"0x1\xe4\xb8\x80", "address is not hex"},
  };
  for (const auto& c : cases) {
    auto a = parseAptosAddress(c.text);
    ASSERT_FALSE(a.has_value()) << c.text;
    EXPECT_EQ(a.error().message(), c.reason) << c.text;
  }
}

// A recipient is read in the full form only: the short forms above, special
// addresses included, would pay an address the file does not spell out.
TEST(AptosAddressText, RecipientsOnlyInTheFullForm) {
  const std::string full = "0x" + std::string(63, '0') + "a";
  auto a = parseAptosRecipient(full);
  ASSERT_TRUE(a.has_value()) << a.error().message();
  EXPECT_EQ(aptosAddressLong(*a), full);
  const struct {
    std::string text, message;
  } cases[] = {
      {"0x1", "APTOS 接收地址格式错误: address too short (1 of 64 hex digits)"},
      {"0xf", "APTOS 接收地址格式错误: address too short (1 of 64 hex digits)"},
      {"0x" + std::string(62, '0') + "a", "APTOS 接收地址格式错误: address too short (63 of 64 hex digits)"},
      {full.substr(2), "APTOS 接收地址格式错误: address must start with 0x"},
      {full + "0", "APTOS 接收地址格式错误: address too long (65 of 64 hex digits)"},
  };
  for (const auto& c : cases) {
    auto r = parseAptosRecipient(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(AptosAddressText, DisplayShortensOnlyTheSpecialAddresses) {
  EXPECT_EQ(aptosAddressDisplay(*parseAptosAddress("0x1")), "0x1");
  EXPECT_EQ(aptosAddressDisplay(*parseAptosAddress("0xf")), "0xf");
  EXPECT_EQ(aptosAddressDisplay(*parseAptosAddress("0x0")), "0x0");
  EXPECT_EQ(aptosAddressDisplay(*parseAptosAddress("0x10")), "0x" + std::string(62, '0') + "10");
  EXPECT_EQ(aptosAddressDisplay(*parseAptosAddress("0x1" + std::string(63, '0'))), "0x1" + std::string(63, '0'));
}

const std::string digits = "9c0f4d3e2a1b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9012a3b4c5d6";

TEST(AptosSenderKey, AcceptedFormsGiveTheSeed) {
  const std::string upper = "9C0F4D3E2A1B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F9012A3B4C5D6";
  for (const std::string& text : {digits, "0x" + digits, "ed25519-priv-0x" + digits, "ed25519-priv-" + digits,
                                  "ed25519-priv-0x" + digits + "-extra", upper, "0x" + upper}) {
    auto seed = parseAptosSenderKey(text);
    ASSERT_TRUE(seed.has_value()) << seed.error().message();
    EXPECT_EQ(hexEncode(seed->value()), digits);
  }
}

// Each refused key gives the fixed reason and nothing of the key itself.
TEST(AptosSenderKey, RefusedFormsNeverEchoTheKey) {
  const struct {
    std::string text, reason;
  } cases[] = {
      {"0X" + digits, "invalid byte"},
      {"ED25519-PRIV-0x" + digits, "invalid byte"},
      {"Ed25519-Priv-" + digits, "invalid byte"},
      {"ed25519-priv-0X" + digits, "invalid byte"},
      {digits.substr(0, 63), "odd length hex string"},
      {digits.substr(0, 62), "invalid ed25519 private key size 31"},
      {digits + "00", "invalid ed25519 private key size 33"},
      {"", "invalid ed25519 private key size 0"},
      {"ed25519-priv-", "invalid ed25519 private key size 0"},
      {digits.substr(0, 40) + "zz" + digits.substr(42), "invalid byte"},
  };
  for (const auto& c : cases) {
    auto sender = NewAptosTransferSender("http://127.0.0.1:1/v1", c.text, 1);
    ASSERT_FALSE(sender.has_value()) << c.reason;
    const std::string& text = sender.error().message();
    EXPECT_EQ(text, "APTOS 私钥解析失败: " + c.reason);
    for (std::size_t i = 0; i + 4 <= digits.size(); ++i) {
      EXPECT_EQ(text.find(digits.substr(i, 4)), std::string::npos) << text;
    }
  }
}

TEST(AptosSenderUrl, MalformedBaseUrlIsAConnectionFailure) {
  for (const std::string url : {"", "not a url", "ftp://127.0.0.1/v1", "http://", "http://[::1/v1"}) {
    auto sender = NewAptosTransferSender(url, "0x" + digits, 1);
    ASSERT_FALSE(sender.has_value()) << url;
    const std::string& text = sender.error().message();
    const std::string prefix = "连接 APTOS RPC 失败: failed to parse RPC url: ";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix) << text;
    EXPECT_GT(text.size(), prefix.size()) << "the parse error follows";
    EXPECT_EQ(text.find(digits.substr(0, 8)), std::string::npos);
  }
}

}  // namespace
}  // namespace velkor
