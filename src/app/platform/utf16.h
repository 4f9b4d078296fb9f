// UTF-16 text for the Windows dialog, kept portable so it is tested everywhere.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/error.h"

namespace velkor {

// NUL-terminated UTF-16 of `text`; fails when `text` holds a NUL character.
Result<std::u16string> utf16z(std::string_view text);
// Each text's UTF-16 followed by one NUL unit, and one more NUL unit after
// the last (a Windows filter list).
Result<std::u16string> utf16DoubleNull(std::span<const std::string_view> texts);
// UTF-8 of UTF-16 units; an unpaired surrogate becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view units);

}  // namespace velkor
