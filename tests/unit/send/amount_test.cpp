#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "send/amount.h"

namespace velkor {
namespace {

BigInt pow10(int n) {
  BigInt v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

struct ParseCase {
  std::string input;
  int decimals;
  BigInt want;        // used when error is empty
  std::string error;  // expected message
};

TEST(ParseDecimalAmount, Table) {
  const std::string digitOnly = "发送数量只能包含数字和小数点";
  const std::string mustBePositive = "发送数量必须大于 0";
  const ParseCase cases[] = {
      {"   ", 9, 0, "发送数量不能为空"},
      {"", 18, 0, "发送数量不能为空"},
      {"\t\u3000\u00a0", 9, 0, "发送数量不能为空"},
      {" 0.5 ", 9, 5 * pow10(8), ""},
      {"\u3000 0.5\n", 9, 5 * pow10(8), ""},
      {"-1", 9, 0, "发送数量不能为负数"},
      {"-0", 18, 0, "发送数量不能为负数"},
      {"-abc", 8, 0, "发送数量不能为负数"},
      {"-1.2.3", 8, 0, "发送数量不能为负数"},  // the sign is tested before the shape
      {"+1", 9, 0, digitOnly},
      {"1.2.3", 9, 0, "发送数量格式不正确"},
      {"1..2", 18, 0, "发送数量格式不正确"},
      {"..", 18, 0, "发送数量格式不正确"},
      {"1.2.3456789012", 9, 0, "发送数量格式不正确"},  // shape before fraction length
      {"1.", 9, pow10(9), ""},
      {".5", 9, 5 * pow10(8), ""},
      {".", 9, 0, mustBePositive},
      {"1 . 5", 9, 15 * pow10(8), ""},
      {"0.000000001", 9, 1, ""},
      {"0.0000000001", 9, 0, "小数位不能超过 9 位"},
      {"1.0000000000000000000", 18, 0, "小数位不能超过 18 位"},
      {"1.000000000000000000", 18, pow10(18), ""},
      {"1.abcdefghij", 9, 0, "小数位不能超过 9 位"},  // length before digits
      {"1.5", 0, 0, "小数位不能超过 0 位"},
      {"7", 0, 7, ""},
      {"1e3", 9, 0, digitOnly},
      {"1,5", 9, 0, digitOnly},
      {"1,000", 9, 0, digitOnly},
      {"1_000", 9, 0, digitOnly},
      {"\uff11", 9, 0, digitOnly},  // full-width one
      {"\u0661", 9, 0, digitOnly},  // Arabic-Indic one
      {"1 2", 9, 0, digitOnly},
      {"1.a", 9, 0, digitOnly},
      {"0x10", 18, 0, digitOnly},
      {"0", 9, 0, mustBePositive},
      {"0.0", 18, 0, mustBePositive},
      {"0.000", 8, 0, mustBePositive},
      {"007", 8, 7 * pow10(8), ""},
      {"010", 0, 10, ""},  // leading zeros are decimal, never octal
      {"09.09", 2, 909, ""},
      {"1000000000000", 18, pow10(30), ""},
      {"18446744073.709551616", 9, BigInt("18446744073709551616"), ""},
      {"123456789012345678901234567890.123456789012345678", 18,
       BigInt("123456789012345678901234567890123456789012345678"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + " / " + std::to_string(c.decimals));
    auto got = parseDecimalAmount(c.input, c.decimals);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_EQ(got.error().message(), c.error);
      EXPECT_EQ(got.error().cause(), nullptr);
    }
  }
}

TEST(ParseDecimalAmountUint64, Boundary) {
  auto max = parseDecimalAmountUint64("18446744073.709551615", 9);
  ASSERT_TRUE(max.has_value());
  EXPECT_EQ(*max, UINT64_MAX);

  auto over = parseDecimalAmountUint64("18446744073.709551616", 9);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(), "发送数量超过 uint64 范围");

  auto small = parseDecimalAmountUint64("0.00000001", 8);
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(*small, 1u);

  // Errors of the shared steps come through unchanged.
  auto bad = parseDecimalAmountUint64("1.2.3", 9);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "发送数量格式不正确");
  auto zero = parseDecimalAmountUint64("0", 9);
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error().message(), "发送数量必须大于 0");
}

TEST(FormatBigIntUnits, Table) {
  const struct {
    BigInt value;
    int decimals;
    std::string want;
  } cases[] = {
      {15 * pow10(17), 18, "1.5"},
      {42 * pow10(13), 18, "0.00042"},
      {1, 18, "0.000000000000000001"},
      {3 * pow10(19) + 7, 18, "30.000000000000000007"},
      {5 * pow10(3), 9, "0.000005"},
      {0, 9, "0"},
      {123456789, 8, "1.23456789"},
      {pow10(8), 8, "1"},
      {10 * pow10(8), 8, "10"},
      {1234, 0, "1234"},
      {1234, -3, "1234"},
      {BigInt("18446744073709551615"), 9, "18446744073.709551615"},
      {BigInt("18446744073709551616"), 9, "18446744073.709551616"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(formatBigIntUnits(c.value, c.decimals), c.want);
  }
}

TEST(FormatBigIntUnits, RoundTripsEveryParsedAmount) {
  for (const char* text : {"1.5", "0.00042", "30.000000000000000007", "1000000000000", "0.000000000000000001"}) {
    auto parsed = parseDecimalAmount(text, 18);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(formatBigIntUnits(*parsed, 18), text);
  }
}

TEST(IsDigits, CodePoints) {
  EXPECT_TRUE(isDigits(""));
  EXPECT_TRUE(isDigits("0123456789"));
  EXPECT_FALSE(isDigits("12a"));
  EXPECT_FALSE(isDigits("\uff10"));
  EXPECT_FALSE(isDigits("1\xff"));  // an invalid byte is not a digit
  EXPECT_FALSE(isDigits(" 1"));
}

}  // namespace
}  // namespace velkor
