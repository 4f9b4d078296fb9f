#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velkor {

// The wallet count typed by the user: trimmed, then an optional single "+" or
// "-" and one or more ASCII digits, within the signed 64-bit range (leading
// zeros allowed). Anything else gives nullopt; the caller refuses 0 or less.
std::optional<std::int64_t> parseCount(std::string_view text);

}  // namespace velkor
