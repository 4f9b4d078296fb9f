// Ed25519 (RFC 8032) from a 32-byte seed.
#pragma once

#include <array>
#include <cstdint>

#include "codec/bytes.h"

namespace velkor {

using Ed25519Seed = std::array<std::uint8_t, 32>;
using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;

Ed25519PublicKey ed25519PublicFromSeed(const Ed25519Seed& seed);
Ed25519Signature ed25519Sign(const Ed25519Seed& seed, ByteView message);
bool ed25519Verify(const Ed25519PublicKey& pub, ByteView message, const Ed25519Signature& sig);

}  // namespace velkor
