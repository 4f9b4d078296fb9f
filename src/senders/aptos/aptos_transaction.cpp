#include "senders/aptos/aptos_transaction.h"

#include <string_view>

#include "codec/bcs.h"
#include "codec/hex.h"

namespace velkor {
namespace {

// Enum tags of the Aptos types written here.
constexpr std::uint32_t typeTagStruct = 7;
constexpr std::uint32_t payloadEntryFunction = 2;
constexpr std::uint32_t authenticatorEd25519 = 0;
constexpr std::uint8_t transactionUser = 0;

Hash32 domainPrefix(std::string_view salt) {
  return sha3_256(ByteView(reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size()));
}

void writeEntryFunction(BcsWriter& w, const AptosEntryFunction& f) {
  w.fixed(f.moduleAddress).str(f.module).str(f.function);
  w.vecLen(f.typeArgs.size());
  for (const auto& t : f.typeArgs) w.fixed(t);
  w.vecLen(f.args.size());
  for (const auto& a : f.args) w.bytes(a);
}

}  // namespace

AptosAddress aptosFrameworkAddress() {
  AptosAddress a{};
  a.back() = 1;
  return a;
}

Bytes aptosCoinTypeTag() {
  BcsWriter w;
  w.variant(typeTagStruct).fixed(aptosFrameworkAddress()).str("aptos_coin").str("AptosCoin").vecLen(0);
  return w.take();
}

AptosEntryFunction batchTransferPayload(const std::vector<AptosAddress>& recipients, std::uint64_t amount) {
  BcsWriter addresses;
  addresses.vecLen(recipients.size());
  for (const auto& r : recipients) addresses.fixed(r);
  BcsWriter amounts;
  amounts.vecLen(recipients.size());
  for (std::size_t i = 0; i < recipients.size(); ++i) amounts.u64(amount);
  return {aptosFrameworkAddress(), "aptos_account", "batch_transfer", {}, {addresses.take(), amounts.take()}};
}

Bytes balanceViewRequest(const AptosAddress& owner) {
  const AptosEntryFunction f{aptosFrameworkAddress(), "coin", "balance", {aptosCoinTypeTag()},
                             {Bytes(owner.begin(), owner.end())}};
  return encodeEntryFunction(f);
}

Bytes encodeEntryFunction(const AptosEntryFunction& f) {
  BcsWriter w;
  writeEntryFunction(w, f);
  return w.take();
}

Bytes encodeRawTransaction(const AptosRawTransaction& txn) {
  BcsWriter w;
  w.fixed(txn.sender).u64(txn.sequenceNumber).variant(payloadEntryFunction);
  writeEntryFunction(w, txn.payload);
  w.u64(txn.maxGasAmount).u64(txn.gasUnitPrice).u64(txn.expirationTimestampSecs).u8(txn.chainId);
  return w.take();
}

Bytes aptosSigningMessage(const AptosRawTransaction& txn) {
  BcsWriter w;
  w.fixed(domainPrefix("APTOS::RawTransaction")).fixed(encodeRawTransaction(txn));
  return w.take();
}

Bytes encodeSignedTransaction(const AptosRawTransaction& txn, const Ed25519PublicKey& publicKey,
                              const Ed25519Signature& signature) {
  BcsWriter w;
  w.fixed(encodeRawTransaction(txn)).variant(authenticatorEd25519).bytes(publicKey).bytes(signature);
  return w.take();
}

std::string aptosTransactionHash(ByteView signedTransaction) {
  BcsWriter w;
  w.fixed(domainPrefix("APTOS::Transaction")).u8(transactionUser).fixed(signedTransaction);
  return "0x" + hexEncode(sha3_256(w.data()));
}

}  // namespace velkor
