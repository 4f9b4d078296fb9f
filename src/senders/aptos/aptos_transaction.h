// BCS forms of what the Aptos sender puts on the wire: the batch-transfer
// payload, the raw and signed transaction, the balance view request, and the
// signing message and hash derived from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/bytes.h"
#include "crypto/ed25519.h"
#include "crypto/hash.h"
#include "senders/aptos/aptos_address.h"

namespace velkor {

// An entry-function call: module address::module::function<typeArgs>(args).
// Type arguments and arguments are held in their BCS form.
struct AptosEntryFunction {
  AptosAddress moduleAddress{};
  std::string module;
  std::string function;
  std::vector<Bytes> typeArgs;
  std::vector<Bytes> args;
};

struct AptosRawTransaction {
  AptosAddress sender{};
  std::uint64_t sequenceNumber = 0;
  AptosEntryFunction payload;
  std::uint64_t maxGasAmount = 0;
  std::uint64_t gasUnitPrice = 0;
  std::uint64_t expirationTimestampSecs = 0;
  std::uint8_t chainId = 0;
};

// The address 0x1 of the Aptos framework.
AptosAddress aptosFrameworkAddress();

// The type tag of 0x1::aptos_coin::AptosCoin.
Bytes aptosCoinTypeTag();

// 0x1::aptos_account::batch_transfer(recipients, amount for each recipient).
AptosEntryFunction batchTransferPayload(const std::vector<AptosAddress>& recipients, std::uint64_t amount);

// Body of the view request for 0x1::coin::balance<AptosCoin>(owner).
Bytes balanceViewRequest(const AptosAddress& owner);

Bytes encodeEntryFunction(const AptosEntryFunction& f);
Bytes encodeRawTransaction(const AptosRawTransaction& txn);

// SHA3-256("APTOS::RawTransaction") followed by the raw transaction's bytes.
Bytes aptosSigningMessage(const AptosRawTransaction& txn);

// The raw transaction with an Ed25519 transaction authenticator.
Bytes encodeSignedTransaction(const AptosRawTransaction& txn, const Ed25519PublicKey& publicKey,
                              const Ed25519Signature& signature);

// SHA3-256(SHA3-256("APTOS::Transaction") || 0x00 || signed transaction),
// written as "0x" and 64 lower-case digits.
std::string aptosTransactionHash(ByteView signedTransaction);

}  // namespace velkor
