// Sui intent signing with Ed25519 and the transaction digest.
#pragma once

#include <string>

#include "codec/bytes.h"
#include "crypto/ed25519.h"

namespace velkor {

// Signs BLAKE2b-256 of the intent (0, 0, 0) followed by `txBytes` and returns
// the serialized signature flag 0x00 ‖ signature ‖ public key in Base64.
std::string suiSignTransaction(const Ed25519Seed& seed, ByteView txBytes);

// Base58 of BLAKE2b-256 over "TransactionData::" followed by `txBytes`.
std::string suiTransactionDigest(ByteView txBytes);

}  // namespace velkor
