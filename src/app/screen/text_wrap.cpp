#include "app/screen/text_wrap.h"

#include <algorithm>

#include "core/text.h"

namespace velkor {
namespace {

// Punctuation that must stay on the line of the character before it.
bool closesPhrase(char32_t c) {
  switch (c) {
    case U'。': case U'，': case U'、': case U'：': case U'；': case U'！': case U'？':
    case U'）': case U'」': case U'』': case U'】': case U'》': case U'…':
    case '.': case ',': case ':': case ';': case '!': case '?': case ')':
      return true;
    default:
      return false;
  }
}

std::size_t previousCodePoint(std::string_view text, std::size_t i) {
  do {
    --i;
  } while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80);
  return i;
}

void wrapLine(const ImFont& font, float size, std::string_view text, std::size_t begin, std::size_t end,
              float width, std::vector<VisualLine>& lines) {
  const float scale = size / font.FontSize;
  std::size_t s = begin;
  do {
    const char* p = text.data();
    auto brk = static_cast<std::size_t>(font.CalcWordWrapPositionA(scale, p + s, p + end, width) - p);
    if (brk <= s) {  // not even one character fits: take one anyway
      std::size_t len = 1;
      decodeUtf8(text, s, len);
      brk = std::min(end, s + len);
    } else if (brk < end) {
      std::size_t len = 1;
      if (closesPhrase(decodeUtf8(text, brk, len))) {
        const std::size_t prev = previousCodePoint(text, brk);
        if (prev > s) brk = prev;
      }
    }
    lines.push_back({s, brk});
    s = brk;
    while (s < end && (text[s] == ' ' || text[s] == '\t')) ++s;  // a wrapped line starts at its first mark
  } while (s < end);
}

}  // namespace

void wrapText(const ImFont& font, float size, std::string_view text, std::size_t from, float width,
              std::vector<VisualLine>& lines) {
  std::size_t begin = from;
  while (true) {
    const std::size_t nl = text.find('\n', begin);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    if (end == begin)
      lines.push_back({begin, begin});
    else
      wrapLine(font, size, text, begin, end, width, lines);
    if (nl == std::string_view::npos) break;
    begin = nl + 1;
  }
}

}  // namespace velkor
