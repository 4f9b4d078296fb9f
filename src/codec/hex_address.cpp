#include "codec/hex_address.h"

#include <algorithm>
#include <string>

#include "codec/hex.h"

namespace velkor {

Result<std::array<std::uint8_t, 32>> parseFullHexAddress(std::string_view text) {
  constexpr std::size_t digitsNeeded = 64;
  if (!text.starts_with("0x")) return fail("address must start with 0x");
  const std::string_view digits = text.substr(2);
  const bool allHex = std::ranges::all_of(digits, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
  if (!allHex) return fail("address is not hex");
  if (digits.size() != digitsNeeded) {
    return fail(std::string(digits.size() < digitsNeeded ? "address too short (" : "address too long (") +
                std::to_string(digits.size()) + " of 64 hex digits)");
  }
  auto bytes = hexDecode(digits);
  if (!bytes) return fail(bytes.error());
  std::array<std::uint8_t, 32> out{};
  std::ranges::copy(*bytes, out.begin());
  return out;
}

}  // namespace velkor
