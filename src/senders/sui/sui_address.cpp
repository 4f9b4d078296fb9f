#include "senders/sui/sui_address.h"

#include <algorithm>

#include "codec/hex.h"

namespace velkor {

Result<SuiAddress> parseSuiAddress(std::string_view text) {
  if (!text.starts_with("0x")) return fail("invalid Sui address: missing 0x prefix");
  const std::string_view digits = text.substr(2);
  if (digits.empty() || digits.size() > 64) return fail("invalid Sui address: wrong length");
  const std::string padded = std::string(64 - digits.size(), '0') + std::string(digits);
  auto bytes = hexDecode(padded);
  if (!bytes) return fail("invalid Sui address: not hexadecimal");
  SuiAddress out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

std::string suiAddressText(const SuiAddress& address) { return "0x" + hexEncode(address); }

}  // namespace velkor
