#include "senders/evm/evm_quantity.h"

#include <limits>

namespace velkor {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Long enough to show what came back, short enough for one line.
std::string shown(const nlohmann::json& value) {
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() > 80) text = text.substr(0, 80) + "…";
  return text;
}

}  // namespace

Result<BigInt> parseEvmQuantity(const nlohmann::json& value) {
  if (!value.is_string()) return fail("quantity is not a hex string: " + shown(value));
  const std::string& text = value.get_ref<const std::string&>();
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text.size() > 2 + 128) {
    return fail("invalid hex quantity: " + shown(value));
  }
  BigInt out = 0;
  for (std::size_t i = 2; i < text.size(); ++i) {
    const int d = hexDigit(text[i]);
    if (d < 0) return fail("invalid hex quantity: " + shown(value));
    out = (out << 4) | d;
  }
  return out;
}

Result<std::uint64_t> parseEvmQuantityUint64(const nlohmann::json& value) {
  auto big = parseEvmQuantity(value);
  if (!big) return std::unexpected(big.error());
  if (*big > std::numeric_limits<std::uint64_t>::max()) return fail("quantity exceeds 64 bits: " + shown(value));
  return big->convert_to<std::uint64_t>();
}

}  // namespace velkor
