#include <gtest/gtest.h>

#include "send/estimate.h"

namespace velkor {
namespace {

TEST(SendCost, TransactionsRoundUpToWholeBatches) {
  struct Case {
    std::size_t recipients, perTransaction, transactions;
  };
  for (const Case& c : {Case{0, 1, 0}, Case{3, 1, 3}, Case{20, 20, 1}, Case{21, 20, 2}, Case{250, 100, 3}}) {
    EXPECT_EQ(transactionsFor(c.recipients, c.perTransaction), c.transactions)
        << c.recipients << " at " << c.perTransaction;
  }
}

// 3 recipients of 0.5 in 2 transactions of fee 0.01 need 1.52 (8 decimals):
// a balance of exactly that is enough, one base unit less is not.
TEST(SendCost, FillsTheFiguresAndTheVerdict) {
  const SendCost cost{.amount = 50'000'000, .recipients = 3, .feePerTransaction = 1'000'000, .transactions = 2};
  EXPECT_EQ(cost.required(), 152'000'000);
  for (const auto& [balance, enough] : {std::pair<BigInt, bool>{152'000'000, true}, {151'999'999, false}}) {
    SendEstimate e;
    fillEstimate(e, balance, cost, 8);
    EXPECT_EQ(e.TransferDisplay, "1.5");
    EXPECT_EQ(e.FeeDisplay, "0.02");
    EXPECT_EQ(e.RequiredDisplay, "1.52");
    EXPECT_EQ(e.Enough, enough) << e.BalanceDisplay;
  }
}

TEST(SendCost, AFailedSimulationShowsWhyAndIsNeverEnough) {
  SendEstimate e;
  e.Enough = true;
  fillEstimateWithoutFee(e, BigInt("1000000000000000000000"), {.amount = 1, .recipients = 2, .feePerTransaction = 0, .transactions = 1}, 9,
                         "Move abort in 0x1::coin: EINSUFFICIENT_BALANCE(0x10006)");
  EXPECT_EQ(e.BalanceDisplay, "1000000000000");
  EXPECT_EQ(e.TransferDisplay, "0.000000002");
  EXPECT_EQ(e.FeeDisplay, "首批模拟失败: Move abort in 0x1::coin: EINSUFFICIENT_BALANCE(0x10006)");
  EXPECT_EQ(e.RequiredDisplay, "无法估算");
  EXPECT_FALSE(e.Enough);
}

}  // namespace
}  // namespace velkor
