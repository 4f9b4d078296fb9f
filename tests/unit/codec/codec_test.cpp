#include <gtest/gtest.h>

#include "codec/base58.h"
#include "codec/base64.h"
#include "codec/bcs.h"
#include "codec/hex.h"

namespace velkor {
namespace {

TEST(Hex, EncodesEveryByteAsTwoDigits) {
  const Bytes b{0x00, 0x0a, 0xff};
  EXPECT_EQ(hexEncode(b), "000aff");
  EXPECT_EQ(hexEncodeUpper(b), "000AFF");
}

TEST(Hex, DecodeReportsKindOfFaultOnly) {
  struct Case { std::string in; std::string err; Bytes want; };
  const Case cases[] = {
      {"", "", {}},
      {"00aAfF", "", {0x00, 0xaa, 0xff}},
      {"abc", "odd length hex string", {}},
      {"zz", "invalid byte", {}},
      {"ab z", "invalid byte", {}},  // a bad digit beats the odd length
      {"0x00", "invalid byte", {}},  // prefixes are the caller's business
  };
  for (const auto& c : cases) {
    auto r = hexDecode(c.in);
    if (c.err.empty()) {
      ASSERT_TRUE(r) << c.in;
      EXPECT_EQ(*r, c.want);
    } else {
      ASSERT_FALSE(r) << c.in;
      EXPECT_EQ(r.error().message(), c.err);
    }
  }
}

TEST(Base58, KnownVectorsRoundTrip) {
  struct Case { std::string hex, b58; };
  const Case cases[] = {
      {"", ""},
      {"00", "1"},
      {"0000", "11"},
      {"61", "2g"},
      {"626262", "a3gV"},
      {"636363", "aPEr"},
      {"73696d706c792061206c6f6e6720737472696e67", "2cFupjhnEsSn59qHXstmK2ffpLv2"},
      {"00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
      {"0000000000000000000000000000000000000000000000000000000000000000", "11111111111111111111111111111111"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base58Encode(*hexDecode(c.hex)), c.b58);
    if (!c.b58.empty()) {
      auto d = base58Decode(c.b58);
      ASSERT_TRUE(d) << c.b58;
      EXPECT_EQ(hexEncode(*d), c.hex);
    }
  }
}

TEST(Base58, DecodeErrorsNeverRepeatTheCharacter) {
  struct Case { std::string in, err; };
  const Case cases[] = {
      {"", "zero length string"},
      {"abc0", "invalid base58 digit"},
      {"O", "invalid base58 digit"},
      {"I", "invalid base58 digit"},
      {"l", "invalid base58 digit"},
      {"ab\xc3\xa9", "high-bit set on invalid digit"},
  };
  for (const auto& c : cases) {
    auto r = base58Decode(c.in);
    ASSERT_FALSE(r) << c.in;
    EXPECT_EQ(r.error().message(), c.err);
  }
}

TEST(Base64, StandardPaddedAlphabet) {
  const Bytes b{0xfb, 0xff, 0x00, 0x01};
  EXPECT_EQ(base64Encode(b), "+/8AAQ==");
  EXPECT_EQ(*base64Decode("+/8AAQ=="), b);
  EXPECT_FALSE(base64Decode("+/8AAQ="));
  EXPECT_FALSE(base64Decode("-_8AAQ=="));  // URL-safe alphabet is not accepted
}

TEST(Bcs, Uleb128AndLittleEndianIntegers) {
  struct Case { std::uint64_t v; std::string hex; };
  const Case cases[] = {
      {0, "00"}, {127, "7f"}, {128, "8001"}, {300, "ac02"}, {16384, "808001"},
      {~0ull, "ffffffffffffffffff01"},
  };
  for (const auto& c : cases) EXPECT_EQ(hexEncode(BcsWriter().uleb128(c.v).data()), c.hex) << c.v;

  BcsWriter w;
  w.u8(1).u16(0x0203).u32(0x04050607).u64(0x08090a0b0c0d0e0f).boolean(true).str("ab").bytes(Bytes{0xff});
  EXPECT_EQ(hexEncode(w.data()), "01" "0302" "07060504" "0f0e0d0c0b0a0908" "01" "026162" "01ff");
}

}  // namespace
}  // namespace velkor
