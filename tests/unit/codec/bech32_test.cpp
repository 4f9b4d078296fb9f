#include "codec/bech32.h"

#include <string>

#include <gtest/gtest.h>

namespace velkor {
namespace {

// The valid strings of BIP-173 (the checksum is Bech32, not Bech32m).
TEST(Bech32Decode, AcceptsTheValidVectorsOfBip173) {
  const struct {
    std::string text;
    std::string hrp;
    std::size_t groups;
  } cases[] = {
      {"A12UEL5L", "a", 0},
      {"a12uel5l", "a", 0},
      {"an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1tt5tgs",
       "an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio", 0},
      {"abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw", "abcdef", 32},
      {"11" + std::string(82, 'q') + "c8247j", "1", 82},
      {"split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w", "split", 48},
      {"?1ezyfcl", "?", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto d = bech32Decode(c.text);
    ASSERT_TRUE(d.has_value()) << d.error().message();
    EXPECT_EQ(d->hrp, c.hrp);
    EXPECT_EQ(d->groups.size(), c.groups);
  }
  // The data groups come back in alphabet order.
  auto d = bech32Decode("abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw");
  ASSERT_TRUE(d.has_value());
  for (std::size_t i = 0; i < d->groups.size(); ++i) EXPECT_EQ(d->groups[i], i);
}

// The invalid strings of BIP-173, plus mixed case and a changed character.
// The reason names the kind of fault and never a character of the input.
TEST(Bech32Decode, RejectsTheInvalidVectorsOfBip173WithTheKindOfFaultOnly) {
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {std::string("\x20") + "1nwldj5", "invalid character"},
      {std::string("\x7f") + "1axkwrx", "invalid character"},
      {std::string("\x80") + "1eym55h", "invalid character"},
      {"an84characterslonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1569pvx",
       "invalid length"},
      {"pzry9x0s0muk", "missing separator"},
      {"1pzry9x0s0muk", "empty human-readable part"},
      {"x1b4n0q5v", "invalid character"},
      {"li1dgmt3", "invalid length"},
      {std::string("de1lg7wt") + "\xff", "invalid character"},
      {"A1G7SGD8", "invalid checksum"},
      {"10a06t8", "empty human-readable part"},
      {"1qzzfhee", "empty human-readable part"},
      {"A12uEL5L", "mixed case"},
      {"abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxx", "invalid checksum"},
      {"abcdef1qpzrx9x8gf2tvdw0s3jn54khce6mua7lmqqqxw", "invalid checksum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto d = bech32Decode(c.text);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().message(), c.reason);
  }
}

TEST(Bech32GroupsToBytes, RegroupsAndChecksThePadding) {
  const struct {
    Bytes groups;
    Result<Bytes> want;
  } cases[] = {
      {{}, Bytes{}},
      {{0x1f, 0x1c}, Bytes{0xff}},                     // 10 bits: 2 zero padding bits
      {{0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f}, Bytes{0xff, 0xff, 0xff, 0xff, 0xff}},
      {{0x1f, 0x1d}, fail("non-zero padding")},        // a one in the padding
      {{0x1f}, fail("invalid padding")},               // 5 bits: no whole byte
      {{0x1f, 0x1c, 0x00}, fail("invalid padding")},   // 15 bits: 7 padding bits
      {{0x20}, fail("invalid data group")},
  };
  for (const auto& c : cases) {
    auto got = bech32GroupsToBytes(c.groups);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.want);
    } else {
      EXPECT_EQ(got.error().message(), c.want.error().message());
    }
  }
}

}  // namespace
}  // namespace velkor
