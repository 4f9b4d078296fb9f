#include "senders/evm/evm_quantity.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

using nlohmann::json;

TEST(EvmQuantity, ReadsHexQuantities) {
  const std::pair<json, std::string> ok[] = {
      {"0x0", "0"},
      {"0x7a69", "31337"},
      {"0X10", "16"},
      {"0x00ff", "255"},
      {"0xde0b6b3a7640000", "1000000000000000000"},
      {"0x" + std::string(64, 'f'), "115792089237316195423570985008687907853269984665640564039457584007913129639935"},
  };
  for (const auto& [in, out] : ok) {
    auto v = parseEvmQuantity(in);
    ASSERT_TRUE(v) << in << ": " << v.error().message();
    EXPECT_EQ(v->str(), out) << in;
  }
  const std::pair<json, std::string> bad[] = {
      {"0x", "invalid hex quantity: \"0x\""},
      {"7a69", "invalid hex quantity: \"7a69\""},
      {"0xzz", "invalid hex quantity: \"0xzz\""},
      {"-0x1", "invalid hex quantity: \"-0x1\""},
      {31337, "quantity is not a hex string: 31337"},
      {nullptr, "quantity is not a hex string: null"},
      {json::object(), "quantity is not a hex string: {}"},
  };
  for (const auto& [in, message] : bad) {
    auto v = parseEvmQuantity(in);
    ASSERT_FALSE(v) << in;
    EXPECT_EQ(v.error().message(), message);
  }
}

TEST(EvmQuantity, Uint64Range) {
  EXPECT_EQ(parseEvmQuantityUint64("0xffffffffffffffff").value(), 0xffffffffffffffffULL);
  EXPECT_EQ(parseEvmQuantityUint64("0x5").value(), 5u);
  auto over = parseEvmQuantityUint64("0x10000000000000000");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "quantity exceeds 64 bits: \"0x10000000000000000\"");
}

}  // namespace
}  // namespace velkor
