#include <gtest/gtest.h>

#include "core/text.h"

namespace velkor {
namespace {

TEST(TrimSpace, RemovesEveryWhiteSpaceCodePointAtBothEnds) {
  struct Case { std::string in, want; };
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r5 ", "5"},
      {"\u0085\u00a0\u16805\u2000\u200a", "5"},
      {"\u2028\u2029\u202f\u205f\u30005\u3000", "5"},
      {"a b", "a b"},                      // inner space stays
      {"\ufeff5", "\ufeff5"},              // BOM is not white space
      {"\u200b5", "\u200b5"},              // zero-width space is not White_Space
      {" \xff ", "\xff"},                   // invalid UTF-8 kept
      {"\xe3\x80", "\xe3\x80"},             // truncated U+3000 is not white space
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trimSpace(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace velkor
