#include "wallet/count_parse.h"

#include <limits>

#include "core/text.h"

namespace velkor {

std::optional<std::int64_t> parseCount(std::string_view text) {
  std::string_view s = trimSpace(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate the magnitude, which may reach 2^63 for the most negative value.
  constexpr std::uint64_t limitPositive = std::numeric_limits<std::int64_t>::max();
  const std::uint64_t limit = negative ? limitPositive + 1 : limitPositive;
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(value);
  return value == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value);
}

}  // namespace velkor
