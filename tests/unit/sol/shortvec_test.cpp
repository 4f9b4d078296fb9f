#include <gtest/gtest.h>

#include "codec/hex.h"
#include "codec/shortvec.h"

namespace velkor {
namespace {

TEST(ShortVec, EncodesCanonicalCompactU16) {
  // Values and bytes from the Solana SDK's short-vec tests.
  const struct {
    std::uint16_t value;
    const char* hex;
  } cases[] = {
      {0, "00"},       {1, "01"},       {0x7f, "7f"},     {0x80, "8001"},     {0xff, "ff01"},
      {0x100, "8002"}, {0x3fff, "ff7f"}, {0x4000, "808001"}, {0xffff, "ffff03"},
  };
  for (const auto& c : cases) {
    Bytes out{0xaa};  // appends after what is already there
    appendShortVec(out, c.value);
    EXPECT_EQ(hexEncode(out), std::string("aa") + c.hex) << c.value;
  }
}

}  // namespace
}  // namespace velkor
