#include "senders/sui/sui_transaction.h"

#include "codec/bcs.h"

namespace velkor {
namespace {

// Enum tags of the Sui types written below.
constexpr std::uint32_t kTransactionDataV1 = 0;
constexpr std::uint32_t kProgrammableTransaction = 0;
constexpr std::uint32_t kCallArgPure = 0;
constexpr std::uint32_t kCommandTransferObjects = 1;
constexpr std::uint32_t kCommandSplitCoins = 2;
constexpr std::uint32_t kArgumentGasCoin = 0;
constexpr std::uint32_t kArgumentInput = 1;
constexpr std::uint32_t kArgumentResult = 2;
constexpr std::uint32_t kExpirationNone = 0;

constexpr std::uint16_t kRecipientInput = 0;
constexpr std::uint16_t kAmountInput = 1;

void writeObjectRef(BcsWriter& w, const SuiObjectRef& ref) {
  w.fixed(ref.id).u64(ref.version).bytes(ref.digest);
}

}  // namespace

Bytes encodeSuiTransfer(const SuiTransfer& tx) {
  BcsWriter amount;
  amount.u64(tx.amount);

  BcsWriter w;
  w.variant(kTransactionDataV1).variant(kProgrammableTransaction);
  w.vecLen(2);
  w.variant(kCallArgPure).bytes(tx.recipient);
  w.variant(kCallArgPure).bytes(amount.data());
  w.vecLen(2);
  w.variant(kCommandSplitCoins).variant(kArgumentGasCoin);
  w.vecLen(1).variant(kArgumentInput).u16(kAmountInput);
  w.variant(kCommandTransferObjects);
  w.vecLen(1).variant(kArgumentResult).u16(0);
  w.variant(kArgumentInput).u16(kRecipientInput);
  w.fixed(tx.sender);
  w.vecLen(1);
  writeObjectRef(w, tx.gasCoin);
  w.fixed(tx.sender).u64(tx.gasPrice).u64(tx.gasBudget);
  w.variant(kExpirationNone);
  return w.take();
}

}  // namespace velkor
