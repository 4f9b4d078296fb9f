#include "wallet/key_forms.h"

#include <algorithm>

#include "codec/hex.h"
#include "crypto/hash.h"

namespace velkor {
namespace {

std::string prefixedHex(std::string_view prefix, ByteView bytes) {
  std::string out(prefix);
  out += hexEncode(bytes);
  return out;
}

}  // namespace

EvmAddressBytes evmAddressBytes(const Secp256k1PublicKey& pub) {
  const Hash32 h = keccak256(pub);
  EvmAddressBytes out;
  std::copy(h.end() - out.size(), h.end(), out.begin());
  return out;
}

std::string evmChecksumAddress(const EvmAddressBytes& address) {
  std::string digits = hexEncode(address);
  const Hash32 h = keccak256(ByteView(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()));
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const int nibble = (i % 2 == 0) ? h[i / 2] >> 4 : h[i / 2] & 0x0F;
    if (nibble >= 8 && digits[i] >= 'a') digits[i] = static_cast<char>(digits[i] - 'a' + 'A');
  }
  return "0x" + digits;
}

Result<std::string> evmAddressFromPrivateKey(const Secp256k1PrivateKey& key) {
  auto pub = secp256k1PublicKey(key);
  if (!pub) return fail(pub.error());
  return evmChecksumAddress(evmAddressBytes(*pub));
}

std::string evmPrivateKeyText(const Secp256k1PrivateKey& key) { return hexEncodeUpper(key); }

Ed25519AccountBytes suiAddressBytes(ByteView pubKey) {
  Bytes input;
  input.reserve(1 + pubKey.size());
  input.push_back(0x00);  // signature-scheme flag before the key
  input.insert(input.end(), pubKey.begin(), pubKey.end());
  return blake2b_256(input);
}

Ed25519AccountBytes aptosAddressBytes(ByteView pubKey) {
  Bytes input(pubKey.begin(), pubKey.end());
  input.push_back(0x00);  // single-key Ed25519 scheme byte after the key
  return sha3_256(input);
}

std::string suiAddressFromEd25519(ByteView pubKey) { return prefixedHex("0x", suiAddressBytes(pubKey)); }

std::string aptosAddressFromEd25519(ByteView pubKey) { return prefixedHex("0x", aptosAddressBytes(pubKey)); }

std::string aptosPrivateKeyFromSeed(ByteView seed) { return prefixedHex("ed25519-priv-0x", seed); }

std::string suiPrivateKeyFromSeed(ByteView seed) { return prefixedHex("0x", seed); }

std::string suiAddressFromSeed(const Ed25519Seed& seed) {
  return suiAddressFromEd25519(ed25519PublicFromSeed(seed));
}

std::string aptosAddressFromSeed(const Ed25519Seed& seed) {
  return aptosAddressFromEd25519(ed25519PublicFromSeed(seed));
}

}  // namespace velkor
