// Text forms of the keys and addresses of the four chain families.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "codec/bytes.h"
#include "core/error.h"
#include "crypto/ed25519.h"
#include "crypto/secp256k1.h"

namespace velkor {

using EvmAddressBytes = std::array<std::uint8_t, 20>;

// Last 20 bytes of Keccak-256 over X || Y.
EvmAddressBytes evmAddressBytes(const Secp256k1PublicKey& pub);
// "0x" and 40 hex digits in EIP-55 mixed case.
std::string evmChecksumAddress(const EvmAddressBytes& address);
// The checksum address of a private key; fails for a scalar outside 1 to n-1.
Result<std::string> evmAddressFromPrivateKey(const Secp256k1PrivateKey& key);
// 64 upper-case hex digits, no prefix (the wallet-file form).
std::string evmPrivateKeyText(const Secp256k1PrivateKey& key);

using Ed25519AccountBytes = std::array<std::uint8_t, 32>;

// BLAKE2b-256(0x00 || pubKey): the Sui account of an Ed25519 key.
Ed25519AccountBytes suiAddressBytes(ByteView pubKey);
// SHA3-256(pubKey || 0x00): the Aptos account of an Ed25519 key.
Ed25519AccountBytes aptosAddressBytes(ByteView pubKey);
// The same in their text form: "0x" and 64 lower-case hex digits.
std::string suiAddressFromEd25519(ByteView pubKey);
std::string aptosAddressFromEd25519(ByteView pubKey);
// "ed25519-priv-0x" + the seed in lower-case hex.
std::string aptosPrivateKeyFromSeed(ByteView seed);
// "0x" + the seed in lower-case hex (the wallet-file form).
std::string suiPrivateKeyFromSeed(ByteView seed);

std::string suiAddressFromSeed(const Ed25519Seed& seed);
std::string aptosAddressFromSeed(const Ed25519Seed& seed);

}  // namespace velkor
