// The sums a preflight shows, worked out once for every chain: the amount to
// all recipients, the fee of every transaction the send will take, what the
// balance must cover, and whether it does.
#pragma once

#include <cstddef>
#include <string>

#include "send/amount.h"
#include "send/contracts.h"

namespace velkor {

struct SendCost {
  BigInt amount;  // base units to each recipient
  std::size_t recipients = 0;
  BigInt feePerTransaction;  // base units
  std::size_t transactions = 0;

  BigInt totalTransfer() const { return amount * recipients; }
  BigInt totalFee() const { return feePerTransaction * transactions; }
  BigInt required() const { return totalTransfer() + totalFee(); }
};

// Transactions a send of `recipients` takes at `perTransaction` transfers each.
std::size_t transactionsFor(std::size_t recipients, std::size_t perTransaction);

// Balance, transfer total, fee, requirement and verdict, in whole coins.
void fillEstimate(SendEstimate& e, const BigInt& balance, const SendCost& cost, int decimals);

// The first batch failed its simulation: balance and transfer total as
// usual, the failure where the fee goes, no requirement and no go.
void fillEstimateWithoutFee(SendEstimate& e, const BigInt& balance, const SendCost& cost, int decimals,
                            const std::string& why);

}  // namespace velkor
