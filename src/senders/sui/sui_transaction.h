// The TransactionData of one SUI payment to many recipients, in the BCS form
// that is signed and executed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "codec/bytes.h"
#include "senders/sui/sui_address.h"

namespace velkor {

// One version of one object: what a transaction names as its input.
struct SuiObjectRef {
  SuiAddress id{};
  std::uint64_t version = 0;
  std::array<std::uint8_t, 32> digest{};
};

struct SuiPayment {
  SuiAddress sender{};
  // In the run's order; an address named twice is paid twice.
  std::vector<SuiAddress> recipients;
  std::uint64_t amount = 0;  // to each recipient
  SuiObjectRef gasCoin;      // pays the gas and is split for the amounts
  std::uint64_t gasPrice = 0;
  std::uint64_t gasBudget = 0;
};

// TransactionData V1 in the layout of Sui's own pay_sui: one programmable
// transaction whose inputs are Pure(amount) followed by Pure(address) of
// each distinct recipient in order of first appearance (identical pure
// values are one input); its commands SplitCoins(GasCoin, [Input(0)] once per
// recipient), then for each distinct recipient one TransferObjects of the
// split coins at its places, NestedResult(0, i), to its address. The gas coin
// is the only payment, owned by the sender; no expiration.
Bytes encodeSuiPayment(const SuiPayment& tx);

}  // namespace velkor
