#include "crypto/secp256k1.h"

#include <secp256k1.h>
#include <secp256k1_recovery.h>

namespace velkor {
namespace {

// One context for the process; read-only use after creation is thread-safe.
const secp256k1_context* context() {
  static secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY);
  return ctx;
}

}  // namespace

bool secp256k1ValidScalar(const Secp256k1PrivateKey& key) {
  return secp256k1_ec_seckey_verify(context(), key.data()) == 1;
}

Result<Secp256k1PublicKey> secp256k1PublicKey(const Secp256k1PrivateKey& key) {
  secp256k1_pubkey pub;
  if (!secp256k1_ec_pubkey_create(context(), &pub, key.data())) return fail("invalid secp256k1 private key");
  std::array<std::uint8_t, 65> ser;
  size_t len = ser.size();
  secp256k1_ec_pubkey_serialize(context(), ser.data(), &len, &pub, SECP256K1_EC_UNCOMPRESSED);
  Secp256k1PublicKey out;
  std::copy(ser.begin() + 1, ser.end(), out.begin());
  return out;
}

Result<RecoverableSignature> secp256k1SignRecoverable(const Secp256k1PrivateKey& key,
                                                      const std::array<std::uint8_t, 32>& hash) {
  secp256k1_ecdsa_recoverable_signature sig;
  if (!secp256k1_ecdsa_sign_recoverable(context(), &sig, hash.data(), key.data(), nullptr, nullptr)) {
    return fail("secp256k1 signing failed");
  }
  std::array<std::uint8_t, 64> rs;
  int recid = 0;
  secp256k1_ecdsa_recoverable_signature_serialize_compact(context(), rs.data(), &recid, &sig);
  RecoverableSignature out;
  std::copy(rs.begin(), rs.begin() + 32, out.r.begin());
  std::copy(rs.begin() + 32, rs.end(), out.s.begin());
  out.recoveryId = recid;
  return out;
}

}  // namespace velkor
