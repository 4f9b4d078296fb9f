#include "crypto/hash.h"

#include <cryptopp/keccak.h>
#include <cryptopp/sha3.h>
#include <sodium.h>

namespace velkor {

Hash32 keccak256(ByteView data) {
  Hash32 out;
  CryptoPP::Keccak_256 h;
  h.CalculateDigest(out.data(), data.data(), data.size());
  return out;
}

Hash32 sha3_256(ByteView data) {
  Hash32 out;
  CryptoPP::SHA3_256 h;
  h.CalculateDigest(out.data(), data.data(), data.size());
  return out;
}

Hash32 blake2b_256(ByteView data) {
  Hash32 out;
  crypto_generichash(out.data(), out.size(), data.data(), data.size(), nullptr, 0);
  return out;
}

}  // namespace velkor
