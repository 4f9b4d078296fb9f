// What a Sui transaction's gas comes to, and the budget a payment is signed with.
#pragma once

#include <cstdint>

#include "send/amount.h"

namespace velkor {

// The charges of one (simulated or executed) transaction, in MIST.
struct SuiGasSummary {
  std::uint64_t computationCost = 0;
  std::uint64_t storageCost = 0;
  std::uint64_t storageRebate = 0;

  // What the gas coin loses to gas (less than nothing when the rebate is larger).
  BigInt charged() const { return BigInt(computationCost) + storageCost - storageRebate; }
};

// The most gas one payment may be signed for, 1 SUI. At the reference price
// a payment to 100 new addresses needs about 0.12 SUI with its margin (nearly
// all of it the storage of 100 new coins), so the cap leaves room for a rise
// in price, and stops an endpoint whose simulation asks for far more from
// draining the coin into gas. The user sees it in the preflight and in the
// refusal.
inline constexpr std::uint64_t suiGasBudgetCap = 1'000'000'000;

// Added to the simulated charge, in percent: the simulation ran against the
// state of a moment ago, and a transaction's computation may come out a little
// above its simulation's.
inline constexpr unsigned suiGasBudgetMarginPercent = 20;

// The budget for a payment whose simulation charged `simulated`: computation
// and storage in full (the budget must hold both before the rebate is
// credited) plus the margin, rounded up.
inline BigInt suiGasBudgetFor(const SuiGasSummary& simulated) {
  const BigInt base = BigInt(simulated.computationCost) + simulated.storageCost;
  return base + (base * suiGasBudgetMarginPercent + 99) / 100;
}

}  // namespace velkor
