// secp256k1 keys and recoverable ECDSA signatures (low-s), for EVM.
#pragma once

#include <array>
#include <cstdint>

#include "core/error.h"

namespace velkor {

using Secp256k1PrivateKey = std::array<std::uint8_t, 32>;  // big-endian scalar
using Secp256k1PublicKey = std::array<std::uint8_t, 64>;   // X || Y, big-endian, no 0x04

struct RecoverableSignature {
  std::array<std::uint8_t, 32> r;
  std::array<std::uint8_t, 32> s;  // always in the lower half of the order
  int recoveryId;                  // 0 or 1 (2, 3 practically never occur)
};

// True when the scalar lies in 1 to n-1.
bool secp256k1ValidScalar(const Secp256k1PrivateKey& key);
// Fails for a scalar outside 1 to n-1.
Result<Secp256k1PublicKey> secp256k1PublicKey(const Secp256k1PrivateKey& key);
Result<RecoverableSignature> secp256k1SignRecoverable(const Secp256k1PrivateKey& key,
                                                      const std::array<std::uint8_t, 32>& hash);

}  // namespace velkor
