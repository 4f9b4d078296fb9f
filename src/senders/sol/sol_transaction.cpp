#include "senders/sol/sol_transaction.h"

#include "codec/base58.h"
#include "codec/shortvec.h"

namespace velkor {

Bytes SolTransaction::serialize() const {
  Bytes out;
  out.reserve(3 + signatures.size() * 64 + message.size());
  appendShortVec(out, static_cast<std::uint16_t>(signatures.size()));
  for (const auto& sig : signatures) out.insert(out.end(), sig.begin(), sig.end());
  out.insert(out.end(), message.begin(), message.end());
  return out;
}

Result<SolTransaction> signLegacyTransaction(const SolLegacyMessage& message, const SolSignerLookup& lookup) {
  SolTransaction tx{{}, message.serialize()};
  for (std::size_t i = 0; i < message.numRequiredSignatures; ++i) {
    const SolPubkey& signer = message.accountKeys[i];
    const Ed25519Seed* seed = lookup(signer);
    if (seed == nullptr) return fail("no key for signer " + base58Encode(signer));
    tx.signatures.push_back(ed25519Sign(*seed, tx.message));
  }
  return tx;
}

}  // namespace velkor
