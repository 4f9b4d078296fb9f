#include "senders/aptos/aptos_address.h"

#include <algorithm>

#include "codec/hex.h"
#include "codec/hex_address.h"

namespace velkor {

Result<AptosAddress> parseAptosAddress(std::string_view text) {
  if (text.starts_with("0x")) text.remove_prefix(2);
  if (text.empty()) return fail("address too short");
  if (text.size() > 64) return fail("address too long");
  std::string digits(text.size() % 2, '0');
  digits.append(text);
  auto bytes = hexDecode(digits);
  if (!bytes) return fail("address is not hex");
  AptosAddress out{};
  std::copy(bytes->begin(), bytes->end(), out.end() - bytes->size());
  return out;
}

Result<AptosAddress> parseAptosRecipient(std::string_view text) {
  auto address = parseFullHexAddress(text);
  if (!address) return fail(wrap("APTOS 接收地址格式错误", address.error()));
  return *address;
}

std::string aptosAddressLong(const AptosAddress& address) { return "0x" + hexEncode(address); }

std::string aptosAddressDisplay(const AptosAddress& address) {
  const bool special = std::all_of(address.begin(), address.end() - 1, [](std::uint8_t b) { return b == 0; }) &&
                       address.back() < 16;
  if (special) return "0x" + std::string(1, "0123456789abcdef"[address.back()]);
  return aptosAddressLong(address);
}

}  // namespace velkor
