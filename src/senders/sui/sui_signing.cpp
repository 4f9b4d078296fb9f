#include "senders/sui/sui_signing.h"

#include <string_view>

#include "codec/base58.h"
#include "codec/base64.h"
#include "crypto/hash.h"

namespace velkor {
namespace {

constexpr std::uint8_t kEd25519Flag = 0x00;

Bytes prefixed(ByteView prefix, ByteView body) {
  Bytes out(prefix.begin(), prefix.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace

std::string suiSignTransaction(const Ed25519Seed& seed, ByteView txBytes) {
  // Intent scope TransactionData, version V0, app Sui.
  constexpr std::uint8_t intent[3] = {0, 0, 0};
  const Hash32 digest = blake2b_256(prefixed(intent, txBytes));
  const Ed25519Signature sig = ed25519Sign(seed, digest);
  const Ed25519PublicKey pub = ed25519PublicFromSeed(seed);

  Bytes serialized;
  serialized.reserve(1 + sig.size() + pub.size());
  serialized.push_back(kEd25519Flag);
  serialized.insert(serialized.end(), sig.begin(), sig.end());
  serialized.insert(serialized.end(), pub.begin(), pub.end());
  return base64Encode(serialized);
}

std::string suiTransactionDigest(ByteView txBytes) {
  constexpr std::string_view tag = "TransactionData::";
  const ByteView tagBytes(reinterpret_cast<const std::uint8_t*>(tag.data()), tag.size());
  return base58Encode(blake2b_256(prefixed(tagBytes, txBytes)));
}

}  // namespace velkor
