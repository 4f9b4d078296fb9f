// A fixed Solana keypair in the text form a user pastes (base58 of the seed
// and the public key).
#pragma once

#include <algorithm>
#include <string>

#include "codec/base58.h"
#include "crypto/ed25519.h"

namespace velkor::testing {

inline std::string solKeypairText() {
  Ed25519Seed seed;
  seed.fill(0x21);
  const Ed25519PublicKey pub = ed25519PublicFromSeed(seed);
  Bytes both(64);
  std::ranges::copy(seed, both.begin());
  std::ranges::copy(pub, both.begin() + 32);
  return base58Encode(both);
}

}  // namespace velkor::testing
