#include "senders/aptos/aptos_key.h"

#include <algorithm>

#include "codec/hex.h"

namespace velkor {

Result<Ed25519Seed> parseAptosSenderKey(std::string_view text) {
  constexpr std::string_view aip80Prefix = "ed25519-priv-";
  if (text.starts_with(aip80Prefix)) {
    text.remove_prefix(aip80Prefix.size());
    text = text.substr(0, text.find('-'));  // npos keeps the rest
  }
  if (text.starts_with("0x")) text.remove_prefix(2);
  auto bytes = hexDecode(text);
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->size() != 32) {
    std::fill(bytes->begin(), bytes->end(), std::uint8_t{0});
    return fail("invalid ed25519 private key size " + std::to_string(bytes->size()));
  }
  Ed25519Seed seed;
  std::copy(bytes->begin(), bytes->end(), seed.begin());
  std::fill(bytes->begin(), bytes->end(), std::uint8_t{0});
  return seed;
}

}  // namespace velkor
