#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "codec/hex.h"
#include "crypto/ed25519.h"
#include "senders/sui/sui_signing.h"
#include "senders/sui/sui_transaction.h"
#include "sui_fixture.h"
#include "wallet/key_forms.h"

namespace velkor {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> fromHex(const std::string& text) {
  auto bytes = hexDecode(text);
  EXPECT_TRUE(bytes.has_value());
  std::array<std::uint8_t, N> out{};
  if (bytes && bytes->size() == N) std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

SuiAddress address(const std::string& text) {
  auto a = parseSuiAddress(text);
  EXPECT_TRUE(a.has_value()) << text;
  return a.value_or(SuiAddress{});
}

// Each case was built by @mysten/sui's Transaction builder in pay_sui's
// layout, signed and hashed by the SDK; our bytes, serialized signature and
// digest must be the same, byte for byte.
TEST(SuiPayment, BytesSignatureAndDigestEqualTheSdk) {
  ASSERT_EQ(testing::suiFixture()["payments"].size(), 5u);
  for (const auto& c : testing::suiFixture()["payments"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto seed = fromHex<32>(c["seed"]);
    ASSERT_EQ(suiAddressFromSeed(seed), c["sender"].get<std::string>());

    SuiPayment tx{
        .sender = address(c["sender"]),
        .recipients = {},
        .amount = std::stoull(c["amount"].get<std::string>()),
        .gasCoin = {.id = address(c["coinId"]),
                    .version = std::stoull(c["version"].get<std::string>()),
                    .digest = fromHex<32>(c["coinDigest"])},
        .gasPrice = std::stoull(c["price"].get<std::string>()),
        .gasBudget = std::stoull(c["budget"].get<std::string>()),
    };
    for (const auto& r : c["recipients"]) tx.recipients.push_back(address(r));
    const Bytes bytes = encodeSuiPayment(tx);
    EXPECT_EQ(hexEncode(bytes), c["bytes"].get<std::string>());
    EXPECT_EQ(suiSignTransaction(seed, bytes), c["signature"].get<std::string>());
    EXPECT_EQ(suiTransactionDigest(bytes), c["digest"].get<std::string>());
  }
}

TEST(SuiAddressText, ParsesShortAndFullFormsAndRejectsOthers) {
  const std::string ab = "0x" + std::string(62, '0') + "ab";
  const std::string ff = "0x" + std::string(64, 'f');
  const struct {
    std::string text;
    std::string want;  // empty: rejected
  } cases[] = {
      {ab, ab},      {"0xab", ab},  {"0xAB", ab},          {ff, ff},
      {"0x", ""},    {"ab", ""},    {"0Xab", ""},          {"0x" + std::string(65, 'f'), ""},
      {"0xzz", ""},  {" 0xab", ""}, {"0x" + std::string(63, '0') + "g", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto a = parseSuiAddress(c.text);
    ASSERT_EQ(a.has_value(), !c.want.empty());
    if (a) {
      EXPECT_EQ(suiAddressText(*a), c.want);
    }
  }
}

}  // namespace
}  // namespace velkor
