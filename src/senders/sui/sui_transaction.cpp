#include "senders/sui/sui_transaction.h"

#include <algorithm>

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
constexpr std::uint32_t kArgumentNestedResult = 3;
constexpr std::uint32_t kExpirationNone = 0;

constexpr std::uint16_t kAmountInput = 0;
constexpr std::uint16_t kSplitCommand = 0;

void writeObjectRef(BcsWriter& w, const SuiObjectRef& ref) {
  w.fixed(ref.id).u64(ref.version).bytes(ref.digest);
}

// A distinct recipient and its places in the payment.
struct Payee {
  SuiAddress address;
  std::vector<std::uint16_t> places;
};

std::vector<Payee> payees(const std::vector<SuiAddress>& recipients) {
  std::vector<Payee> out;
  for (std::size_t i = 0; i < recipients.size(); ++i) {
    auto it = std::ranges::find(out, recipients[i], &Payee::address);
    if (it == out.end()) it = out.insert(out.end(), Payee{recipients[i], {}});
    it->places.push_back(static_cast<std::uint16_t>(i));
  }
  return out;
}

}  // namespace

Bytes encodeSuiPayment(const SuiPayment& tx) {
  const std::vector<Payee> to = payees(tx.recipients);
  BcsWriter amount;
  amount.u64(tx.amount);

  BcsWriter w;
  w.variant(kTransactionDataV1).variant(kProgrammableTransaction);
  w.vecLen(1 + to.size());
  w.variant(kCallArgPure).bytes(amount.data());
  for (const Payee& p : to) w.variant(kCallArgPure).bytes(p.address);

  w.vecLen(1 + to.size());
  w.variant(kCommandSplitCoins).variant(kArgumentGasCoin);
  w.vecLen(tx.recipients.size());
  for (std::size_t i = 0; i < tx.recipients.size(); ++i) w.variant(kArgumentInput).u16(kAmountInput);
  for (std::size_t k = 0; k < to.size(); ++k) {
    w.variant(kCommandTransferObjects).vecLen(to[k].places.size());
    for (const std::uint16_t place : to[k].places) w.variant(kArgumentNestedResult).u16(kSplitCommand).u16(place);
    w.variant(kArgumentInput).u16(static_cast<std::uint16_t>(1 + k));
  }

  w.fixed(tx.sender);
  w.vecLen(1);
  writeObjectRef(w, tx.gasCoin);
  w.fixed(tx.sender).u64(tx.gasPrice).u64(tx.gasBudget);
  w.variant(kExpirationNone);
  return w.take();
}

}  // namespace velkor
