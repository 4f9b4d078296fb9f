#include "send/estimate.h"

namespace velkor {

std::size_t transactionsFor(std::size_t recipients, std::size_t perTransaction) {
  return (recipients + perTransaction - 1) / perTransaction;
}

namespace {

void fillBalanceAndTransfer(SendEstimate& e, const BigInt& balance, const SendCost& cost, int decimals) {
  e.BalanceDisplay = formatBigIntUnits(balance, decimals);
  e.TransferDisplay = formatBigIntUnits(cost.totalTransfer(), decimals);
}

}  // namespace

void fillEstimate(SendEstimate& e, const BigInt& balance, const SendCost& cost, int decimals) {
  fillBalanceAndTransfer(e, balance, cost, decimals);
  const BigInt required = cost.required();
  e.FeeDisplay = formatBigIntUnits(cost.totalFee(), decimals);
  e.RequiredDisplay = formatBigIntUnits(required, decimals);
  e.Enough = balance >= required;
}

void fillEstimateWithoutFee(SendEstimate& e, const BigInt& balance, const SendCost& cost, int decimals,
                            const std::string& why) {
  fillBalanceAndTransfer(e, balance, cost, decimals);
  e.FeeDisplay = "首批模拟失败: " + why;
  e.RequiredDisplay = "无法估算";
  e.Enough = false;
}

}  // namespace velkor
