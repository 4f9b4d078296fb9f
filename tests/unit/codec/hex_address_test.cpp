// The full form of a 32-byte address, the only form a Sui or Aptos recipient
// is read in: a short form is refused, never padded into another address.
#include <gtest/gtest.h>

#include <string>

#include "codec/hex.h"
#include "codec/hex_address.h"

namespace velkor {
namespace {

const std::string full = "9c0f4d3e2a1b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9012a3b4c5d6";

TEST(FullHexAddress, ExactlySixtyFourDigitsAfterTheLowerCasePrefix) {
  const struct {
    std::string digits, bytes;
  } cases[] = {
      {full, full},
      {"9C0F4D3E2A1B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F9012A3B4C5D6", full},
      {std::string(64, '0'), std::string(64, '0')},
  };
  for (const auto& c : cases) {
    auto a = parseFullHexAddress("0x" + c.digits);
    ASSERT_TRUE(a.has_value()) << c.digits << ": " << a.error().message();
    EXPECT_EQ(hexEncode(*a), c.bytes);
  }
}

TEST(FullHexAddress, EveryOtherFormIsRefusedWithItsReason) {
  const struct {
    std::string text, reason;
  } cases[] = {
      {"0x" + full.substr(1), "address too short (63 of 64 hex digits)"},  // one digit lost in copying
      {"0x" + full.substr(0, 63), "address too short (63 of 64 hex digits)"},
      {"0x1", "address too short (1 of 64 hex digits)"},  // Aptos's special addresses and Sui's framework
      {"0x", "address too short (0 of 64 hex digits)"},
      {"0x" + full + "0", "address too long (65 of 64 hex digits)"},
      {full, "address must start with 0x"},
      {"0X" + full, "address must start with 0x"},
      {"", "address must start with 0x"},
      {"0x" + full.substr(1) + "g", "address is not hex"},
      {"0x" + full.substr(2) + "\xe4\xb8\x80", "address is not hex"},  // a CJK letter among the digits
      {"\xEF\xBB\xBF" "0x" + full, "address must start with 0x"},    // a byte-order mark the file reader kept
      {"0x0x" + full.substr(2), "address is not hex"},
  };
  for (const auto& c : cases) {
    auto a = parseFullHexAddress(c.text);
    ASSERT_FALSE(a.has_value()) << c.text;
    EXPECT_EQ(a.error().message(), c.reason) << c.text;
  }
}

}  // namespace
}  // namespace velkor
