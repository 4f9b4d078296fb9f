// Unicode helpers for user text: trimming by the White_Space property and
// UTF-8 decoding that never fails (a bad byte decodes as itself, U+FFFD-like).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velkor {

// True for the code points with the Unicode White_Space property. U+FEFF
// (byte-order mark) is not white space.
bool isWhiteSpace(char32_t c);

// Removes White_Space code points from both ends. Invalid UTF-8 is kept.
std::string_view trimSpace(std::string_view s);

// Decodes one UTF-8 code point starting at s[i]. Sets `len` to the bytes
// consumed (at least 1). Returns U+FFFD for an invalid or truncated sequence
// (then len is 1).
char32_t decodeUtf8(std::string_view s, std::size_t i, std::size_t& len);

// Appends the UTF-8 form of `c` to `out`.
void appendUtf8(std::string& out, char32_t c);

}  // namespace velkor
