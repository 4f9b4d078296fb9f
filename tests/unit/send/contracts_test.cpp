#include <gtest/gtest.h>

#include <chrono>

#include "send/chain.h"
#include "send/contracts.h"

namespace velkor {
namespace {

TEST(Chain, TableAndValuesOutsideIt) {
  EXPECT_EQ(Label(ChainEVM), "EVM");
  EXPECT_EQ(Label(ChainSol), "Sol");
  EXPECT_EQ(Label(ChainSui), "SUI");
  EXPECT_EQ(Label(ChainAptos), "APTOS");
  EXPECT_EQ(Decimals(ChainEVM), 18);
  EXPECT_EQ(Decimals(ChainSol), 9);
  EXPECT_EQ(Decimals(ChainSui), 9);
  EXPECT_EQ(Decimals(ChainAptos), 8);
  for (Chain c : {ChainEVM, ChainSol, ChainSui, ChainAptos}) {
    EXPECT_TRUE(DefaultRPCURL(c).starts_with("https://")) << DefaultRPCURL(c);
  }
  EXPECT_TRUE(DefaultRPCURL(ChainAptos).ends_with("/v1"));
  for (Chain c : {static_cast<Chain>(4), static_cast<Chain>(-1)}) {
    EXPECT_EQ(Label(c), "UNKNOWN");
    EXPECT_EQ(DefaultRPCURL(c), "");
    EXPECT_EQ(Decimals(c), -1);
  }
}

SendEstimate estimate() {
  SendEstimate e;
  e.Address = "0xabc";
  e.BalanceDisplay = "1.5";
  e.TransferDisplay = "0.3";
  e.FeeDisplay = "0.00042";
  e.RequiredDisplay = "0.30042";
  return e;
}

TEST(SendEstimate, Summary) {
  SendEstimate plain = estimate();
  plain.Enough = true;
  EXPECT_EQ(plain.Summary(),
            "发送地址: 0xabc\n当前余额: 1.5\n本次转账总额: 0.3\n预估手续费: 0.00042\n至少需要: 0.30042\n余额充足: 是");

  SendEstimate own = estimate();
  own.FeeLabel = "模拟 gas 费用";
  own.RequiredLabel = "最少余额";
  own.RawDisplay = " gas_unit_price=100 max_gas=2000";
  EXPECT_EQ(own.Summary(),
            "发送地址: 0xabc\n当前余额: 1.5\n本次转账总额: 0.3\n模拟 gas 费用: 0.00042\n最少余额: 0.30042\n"
            " gas_unit_price=100 max_gas=2000\n余额充足: 否");

  SendEstimate blank = estimate();
  for (const char* raw : {"   ", " \t\u3000\n"}) {
    blank.RawDisplay = raw;
    EXPECT_EQ(blank.Summary(),
              "发送地址: 0xabc\n当前余额: 1.5\n本次转账总额: 0.3\n预估手续费: 0.00042\n至少需要: 0.30042\n余额充足: 否");
  }
}

}  // namespace
}  // namespace velkor
