#include "codec/rlp.h"

#include <gtest/gtest.h>

#include <string>

#include "codec/hex.h"

namespace velkor {
namespace {

Bytes str(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string hex(const Bytes& b) { return hexEncode(b); }

TEST(Rlp, ByteStrings) {
  const std::string lorem = "Lorem ipsum dolor sit amet, consectetur adipisicing elit";  // 56 bytes
  const struct {
    Bytes in;
    std::string out;
  } cases[] = {
      {{}, "80"},
      {{0x00}, "00"},
      {{0x7f}, "7f"},
      {{0x80}, "8180"},
      {str("dog"), "83646f67"},
      {Bytes(55, 0xaa), "b7" + std::string(110, 'a')},
      {str(lorem), "b838" + hexEncode(str(lorem))},
      {Bytes(256, 0x01), "b90100" + hex(Bytes(256, 0x01))},
      {Bytes(1024, 0x02), "b90400" + hex(Bytes(1024, 0x02))},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(rlpBytes(c.in)), c.out) << hex(c.in).substr(0, 16);
}

TEST(Rlp, UnsignedIntegersAreMinimalBigEndian) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "80"},  {1, "01"},      {15, "0f"},       {127, "7f"},
      {128, "8180"}, {1024, "820400"}, {21000, "825208"}, {0xffffffffffffffff, "88ffffffffffffffff"},
  };
  for (const auto& [v, out] : cases) EXPECT_EQ(hex(rlpUint(v)), out) << v;
  // Leading zero bytes of a big-endian scalar are dropped.
  EXPECT_EQ(hex(rlpUint(Bytes{0, 0, 0x04, 0x00})), "820400");
  EXPECT_EQ(hex(rlpUint(Bytes{0, 0, 0})), "80");
  EXPECT_EQ(hex(rlpUint(Bytes{0, 0x05})), "05");
}

TEST(Rlp, Lists) {
  const Bytes empty = rlpList({});
  EXPECT_EQ(hex(empty), "c0");
  const Bytes catDog[] = {rlpBytes(str("cat")), rlpBytes(str("dog"))};
  EXPECT_EQ(hex(rlpList(catDog)), "c88363617483646f67");
  // The set-theoretical representation of three: [ [], [[]], [ [], [[]] ] ].
  const Bytes one[] = {empty};
  const Bytes oneList = rlpList(one);
  const Bytes two[] = {empty, oneList};
  const Bytes three[] = {empty, oneList, rlpList(two)};
  EXPECT_EQ(hex(rlpList(three)), "c7c0c1c0c3c0c1c0");
  // A payload of 56 bytes takes the long form.
  const std::string lorem = "Lorem ipsum dolor sit amet, consectetur adipisicing eli";  // 55 bytes
  const Bytes longItems[] = {rlpBytes(str(lorem))};
  EXPECT_EQ(hex(rlpList(longItems)), "f838b7" + hexEncode(str(lorem)));
  const Bytes shortItems[] = {rlpBytes(str(lorem.substr(0, 54)))};
  EXPECT_EQ(hex(rlpList(shortItems)).substr(0, 4), "f7b6");
}

}  // namespace
}  // namespace velkor
