#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "wallet/count_parse.h"

namespace velkor {
namespace {

TEST(CountParse, Table) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct {
    const char* text;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"5", 5},
      {" 5 ", 5},
      {"\t5\n", 5},
      {"\u30005\u00a0", 5},
      {"+5", 5},
      {"00010", 10},
      {"0", 0},
      {"-3", -3},
      {"-0", 0},
      {"9223372036854775807", kMax},
      {"+09223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"++5", std::nullopt},
      {"abc", std::nullopt},
      {"5.0", std::nullopt},
      {"1e3", std::nullopt},
      {"1 000", std::nullopt},
      {"1_000", std::nullopt},
      {"0x10", std::nullopt},
      {"\uff11\uff12", std::nullopt},  // full-width 12
      {"\u0661", std::nullopt},        // Arabic-Indic 1
      {"\ufeff5", std::nullopt},       // the byte-order mark is not white space
      {"5\u00a0x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCount(c.text), c.want) << "[" << c.text << "]";
}

}  // namespace
}  // namespace velkor
