/*
 * Converts UTF-8 text into UTF-16 for the Windows dialog and converts UTF-16 back. appendUtf16
 * decodes one code point at a time through decodeUtf8 and writes either one unit or a surrogate
 * pair. The public functions add the NUL terminators that Windows string lists need.
 */
#include "app/platform/utf16.h"

#include "core/text.h"

namespace velkor {
namespace {

Result<> appendUtf16(std::u16string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    const char32_t c = decodeUtf8(text, i, len);
    // An embedded NUL would cut the NUL-terminated string or filter list short, so it is refused.
    if (c == 0) return fail("text for the file dialog holds a NUL character");
    if (c >= 0x10000) {
      // For example, U+1F600 gives 0xF600 after subtracting 0x10000, which becomes the high unit
      // 0xD83D (0xD800 + 0x3D) and the low unit 0xDE00 (0xDC00 + 0x200).
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += len;
  }
  return {};
}

}  // namespace

Result<std::u16string> utf16z(std::string_view text) {
  std::u16string out;
  if (auto r = appendUtf16(out, text); !r) return fail(r.error());
  out.push_back(u'\0');
  return out;
}

Result<std::u16string> utf16DoubleNull(std::span<const std::string_view> texts) {
  std::u16string out;
  for (std::string_view t : texts) {
    if (auto r = appendUtf16(out, t); !r) return fail(r.error());
    out.push_back(u'\0');
  }
  out.push_back(u'\0');
  return out;
}

std::string utf8FromUtf16(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    char32_t c = u;
    // A high surrogate is combined only with a low surrogate that follows it, and both units are
    // then consumed.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}

}  // namespace velkor
