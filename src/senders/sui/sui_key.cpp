#include "senders/sui/sui_key.h"

#include <algorithm>
#include <string>

#include <sodium.h>

#include "codec/bech32.h"
#include "codec/hex.h"
#include "core/text.h"
#include "wallet/key_parse.h"

namespace velkor {
namespace {

constexpr std::string_view kBech32Prefix = "suiprivkey";
constexpr std::size_t kSeedSize = 32;

// Flag byte (signature scheme) then the 32-byte secret. The flag is skipped
// unread: the key is used as an Ed25519 seed whatever it says.
Result<Ed25519Seed> decodeSuiPrivKey(std::string_view text) {
  auto decoded = bech32Decode(text);
  if (!decoded) return fail(decoded.error());
  if (decoded->hrp != kBech32Prefix) return fail("invalid human-readable part");
  auto payload = bech32GroupsToBytes(decoded->groups);
  if (!payload) return fail(payload.error());
  Result<Ed25519Seed> seed = fail("invalid payload length");
  if (payload->size() == 1 + kSeedSize) {
    seed.emplace();
    std::copy(payload->begin() + 1, payload->end(), seed->begin());
  }
  sodium_memzero(payload->data(), payload->size());
  sodium_memzero(decoded->groups.data(), decoded->groups.size());
  return seed;
}

}  // namespace

Result<Ed25519Seed> parseSuiPrivateSeed(std::string_view privateKey) {
  const std::string_view key = trimSpace(privateKey);
  if (key.empty()) return fail("SUI 私钥不能为空");

  if (key.starts_with(kBech32Prefix)) {
    auto seed = decodeSuiPrivKey(key);
    if (!seed) return fail(wrap("SUI suiprivkey 解析失败", seed.error()));
    return seed;
  }

  // Decoded as it stands: a second "0x" after the prefix is a bad digit, not
  // another prefix.
  std::string hexKey = trimHexPrefix(key);
  if (hexKey.size() != kSeedSize * 2) {
    sodium_memzero(hexKey.data(), hexKey.size());
    return fail("SUI 私钥应为 32 字节 seed hex 或 suiprivkey");
  }
  auto bytes = hexDecode(hexKey);
  sodium_memzero(hexKey.data(), hexKey.size());
  if (!bytes) return fail(wrap("SUI 私钥 hex 解析失败", bytes.error()));
  Ed25519Seed seed{};
  std::copy(bytes->begin(), bytes->end(), seed.begin());
  sodium_memzero(bytes->data(), bytes->size());
  return seed;
}

}  // namespace velkor
