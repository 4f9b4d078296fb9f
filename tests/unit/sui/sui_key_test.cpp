#include <string>

#include <gtest/gtest.h>

#include "codec/hex.h"
#include "senders/sui/sui_key.h"
#include "senders/sui/sui_sender.h"
#include "sui_fixture.h"

namespace velkor {
namespace {

const std::string kSeedHex(64, '7');  // any 32 bytes are an Ed25519 seed

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The suiprivkey text of seed 07…07 under flags 0x00, 0x01 and 0x02, written by @mysten/sui.
std::string sdkKey(std::size_t flagIndex) {
  return testing::suiFixture()["keys"][flagIndex]["suiprivkey"].get<std::string>();
}

TEST(ParseSuiPrivateSeed, ReadsEveryFlagOfTheBech32FormAsAnEd25519Seed) {
  ASSERT_EQ(testing::suiFixture()["keys"].size(), 3u);
  for (const auto& k : testing::suiFixture()["keys"]) {
    SCOPED_TRACE(k["scheme"].get<std::string>());
    auto seed = parseSuiPrivateSeed("  " + k["suiprivkey"].get<std::string>() + "\n");
    ASSERT_TRUE(seed.has_value()) << seed.error().message();
    EXPECT_EQ(hexEncode(seed->value()), k["seed"].get<std::string>());
  }
}

TEST(ParseSuiPrivateSeed, ReadsTheHexFormWithOrWithoutPrefix) {
  for (const std::string& text : {kSeedHex, "0x" + kSeedHex, " \t0x" + kSeedHex + " ", "0X" + kSeedHex,
                                  "0x0X" + kSeedHex, upper("ab" + kSeedHex.substr(2))}) {
    SCOPED_TRACE(text);
    auto seed = parseSuiPrivateSeed(text);
    ASSERT_TRUE(seed.has_value()) << seed.error().message();
    EXPECT_EQ(hexEncode(seed->value()).substr(2), kSeedHex.substr(2));
  }
}

// Each bad key gets its message, and no message repeats a piece of the key.
TEST(ParseSuiPrivateSeed, RejectsBadKeysWithTheirMessageAndNoKeyText) {
  const std::string good = sdkKey(0);
  std::string changed = good;
  changed[20] = changed[20] == 'q' ? 'p' : 'q';
  const std::string bech32Reason = "SUI suiprivkey 解析失败: ";
  const std::string lengthMessage = "SUI 私钥应为 32 字节 seed hex 或 suiprivkey";
  const struct {
    std::string name;
    std::string key;
    std::string message;
  } cases[] = {
      {"empty", "", "SUI 私钥不能为空"},
      {"white space only", " \t\u3000 ", "SUI 私钥不能为空"},
      {"62 hex digits", std::string(62, 'a'), lengthMessage},
      {"66 hex digits", "0x" + std::string(66, 'a'), lengthMessage},
      {"Bech32 in upper case", upper(good), lengthMessage},
      {"a bad hex digit", std::string(63, 'a') + "g", "SUI 私钥 hex 解析失败: invalid byte"},
      {"a second 0x is not a prefix", "0x0x" + std::string(62, 'a'), "SUI 私钥 hex 解析失败: invalid byte"},
      {"a changed Bech32 character", changed, bech32Reason + "invalid checksum"},
      {"a character outside the Bech32 alphabet", good.substr(0, 30) + "b" + good.substr(31),
       bech32Reason + "invalid character"},
      {"mixed case", good.substr(0, 30) + upper(good.substr(30)), bech32Reason + "mixed case"},
      {"another human-readable part", "suiprivkeyx1qqrswpc8qurswpc8qurswpc8qurswpc8qurswpc8qurswpc8qurswxzszc4",
       bech32Reason + "invalid checksum"},
      {"no separator", "suiprivkey" + std::string(60, 'q'), bech32Reason + "missing separator"},
      {"too long for Bech32", good + std::string(30, 'q'), bech32Reason + "invalid length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto seed = parseSuiPrivateSeed(c.key);
    ASSERT_FALSE(seed.has_value());
    EXPECT_EQ(seed.error().message(), c.message);
    const std::string tail = c.key.size() > 8 ? c.key.substr(c.key.size() - 8) : "";
    if (!tail.empty()) {
      EXPECT_EQ(seed.error().message().find(tail), std::string::npos);
    }
  }
}

// Bech32 strings with a valid checksum whose payload is not a flag and a seed.
TEST(ParseSuiPrivateSeed, RejectsValidBech32WithTheWrongPartOrPayload) {
  const struct {
    std::string name;
    std::string key;
    std::string reason;
  } cases[] = {
      // hrp "suiprivkeyx" (checksum valid for it) and 33 zero bytes
      {"another human-readable part", "suiprivkeyx1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqmjwzwa",
       "invalid human-readable part"},
      // 32 bytes only: the flag or one seed byte is missing
      {"32-byte payload", "suiprivkey1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq3uceq4", "invalid payload length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto seed = parseSuiPrivateSeed(c.key);
    ASSERT_FALSE(seed.has_value());
    EXPECT_EQ(seed.error().message(), "SUI suiprivkey 解析失败: " + c.reason);
  }
}

// The object ID is checked only once the key has been accepted; a bad key is reported first.
TEST(NewSuiSender, ChecksTheKeyBeforeTheObjectId) {
  const std::string url = "http://127.0.0.1:9";
  const struct {
    std::string key;
    std::string objectID;
    std::string message;  // empty: accepted
  } cases[] = {
      {kSeedHex, "", "SUI 发送必须填写 Gas/Coin 对象ID"},
      {kSeedHex, " \t\r\n", "SUI 发送必须填写 Gas/Coin 对象ID"},
      {"", "", "SUI 私钥不能为空"},
      {std::string(62, 'a'), " ", "SUI 私钥应为 32 字节 seed hex 或 suiprivkey"},
      {sdkKey(1), "0x5", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto sender = NewSuiSender(url, c.key, c.objectID, 1);
    if (c.message.empty()) {
      ASSERT_TRUE(sender.has_value()) << sender.error().message();
      EXPECT_EQ((*sender)->SenderAddress(), testing::suiFixture()["keys"][1]["ed25519Address"].get<std::string>());
    } else {
      ASSERT_FALSE(sender.has_value());
      EXPECT_EQ(sender.error().message(), c.message);
    }
  }
}

}  // namespace
}  // namespace velkor
