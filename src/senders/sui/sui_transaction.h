// The TransactionData of one SUI transfer, in the BCS form that is signed and
// executed: split `amount` off the gas coin and transfer it to the recipient.
#pragma once

#include <array>
#include <cstdint>

#include "codec/bytes.h"
#include "senders/sui/sui_address.h"

namespace velkor {

inline constexpr std::uint64_t suiGasBudget = 10'000'000;  // MIST

// One version of one object: what a transaction names as its input.
struct SuiObjectRef {
  SuiAddress id{};
  std::uint64_t version = 0;
  std::array<std::uint8_t, 32> digest{};
};

struct SuiTransfer {
  SuiAddress sender{};
  SuiAddress recipient{};
  std::uint64_t amount = 0;
  SuiObjectRef gasCoin;  // pays the gas and is split for the amount
  std::uint64_t gasPrice = 0;
  std::uint64_t gasBudget = suiGasBudget;
};

// TransactionData V1: a programmable transaction with the inputs
// [Pure(recipient), Pure(amount)] and the commands SplitCoins(GasCoin,
// [Input(1)]), TransferObjects([Result(0)], Input(0)); the gas coin as the only
// payment, owned by the sender; no expiration.
Bytes encodeSuiTransfer(const SuiTransfer& tx);

}  // namespace velkor
