// The UTF-16 forms handed to and read back from the Windows file dialog.
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "app/platform/utf16.h"

namespace velkor::testing {
namespace {

TEST(Utf16, FilterListEndsEachTextWithNulAndTheListWithOneMore) {
  const std::array<std::string_view, 4> texts = {"TXT 文件 (*.txt)", "*.txt", "所有文件 (*.*)", "*.*"};
  const auto list = utf16DoubleNull(texts);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(*list, std::u16string(u"TXT 文件 (*.txt)\0*.txt\0所有文件 (*.*)\0*.*\0\0", 37));
  const std::array<std::string_view, 1> withNul = {std::string_view("a\0b", 3)};
  EXPECT_FALSE(utf16DoubleNull(withNul).has_value());
  EXPECT_EQ(*utf16z("😀"), std::u16string(u"\xD83D\xDE00\0", 3));
}

TEST(Utf16, BackToUtf8WithUnpairedSurrogatesReplaced) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  const Case cases[] = {
      {u"C:\\数据\\接收地址.txt", "C:\\数据\\接收地址.txt"},
      {{0xD83D, 0xDE00}, "😀"},
      {{u'a', 0xD83D, u'b'}, "a\uFFFDb"},  // high surrogate alone
      {{u'a', 0xDE00, u'b'}, "a\uFFFDb"},  // low surrogate alone
      {{0xDE00, 0xD83D}, "\uFFFD\uFFFD"},  // reversed pair
      {{0xD83D}, "\uFFFD"},               // high surrogate at the end
  };
  for (const Case& c : cases) EXPECT_EQ(utf8FromUtf16(c.in), c.out);
}

}  // namespace
}  // namespace velkor::testing
