// Signing a legacy message and the transaction's wire form.
#pragma once

#include <functional>
#include <vector>

#include "codec/bytes.h"
#include "core/error.h"
#include "crypto/ed25519.h"
#include "senders/sol/sol_message.h"

namespace velkor {

// The seed that signs for a public key, or nullptr when none is held.
using SolSignerLookup = std::function<const Ed25519Seed*(const SolPubkey&)>;

struct SolTransaction {
  std::vector<Ed25519Signature> signatures;  // one per required signer, in key order
  Bytes message;                             // the serialized message they cover

  // shortvec(#signatures) ‖ signatures ‖ message.
  Bytes serialize() const;
};

// Signs the message with Ed25519 for each of its required signers; fails when
// the lookup holds no key for one of them.
Result<SolTransaction> signLegacyTransaction(const SolLegacyMessage& message, const SolSignerLookup& lookup);

}  // namespace velkor
