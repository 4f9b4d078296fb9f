#include <gtest/gtest.h>

#include <string>

#include "core/context.h"
#include "core/error.h"
#include "send/send_errors.h"

namespace velkor {
namespace {

constexpr const char* kFee = "余额不足，无法支付交易手续费";
constexpr const char* kFunds = "余额不足，无法继续发送";
constexpr const char* kAccount = "发送账户不存在或未激活";

TEST(NormalizeSendError, Table) {
  const struct {
    Chain chain;
    std::string text;
    std::string want;  // empty: unchanged and not fatal
  } cases[] = {
      // order 1 wins over the patterns it contains and over order 3
      {ChainAptos, "模拟失败: INSUFFICIENT_BALANCE_FOR_TRANSACTION_FEE", std::string("APTOS ") + kFee},
      {ChainAptos, "ACCOUNT_NOT_FOUND and INSUFFICIENT_BALANCE_FOR_TRANSACTION_FEE", std::string("APTOS ") + kFee},
      {ChainSui, "vm: insufficient_balance_for_transaction_fee", std::string("SUI ") + kFee},
      // order 2 before order 3
      {ChainEVM, "account does not exist; insufficient funds for gas * price + value",
       std::string("EVM ") + kFunds},
      {ChainEVM, "发送失败: insufficient funds for gas * price + value", std::string("EVM ") + kFunds},
      {ChainEVM, "Insufficient Funds", std::string("EVM ") + kFunds},
      {ChainSol, "Transaction simulation failed: Insufficient funds for fee", std::string("Sol ") + kFunds},
      {ChainAptos, "EINSUFFICIENT_BALANCE", std::string("APTOS ") + kFunds},  // inside a longer word
      {ChainSui, "insufficient_balance", std::string("SUI ") + kFunds},
      // order 3
      {ChainAptos, "account_not_found", std::string("APTOS ") + kAccount},
      {ChainSui, "The Account Does Not Exist", std::string("SUI ") + kAccount},
      {ChainEVM, "xACCOUNT_NOT_FOUNDx", std::string("EVM ") + kAccount},
      // the label of a value outside the table
      {static_cast<Chain>(7), "insufficient funds", std::string("UNKNOWN ") + kFunds},
      // joined the wrong way: no pattern
      {ChainEVM, "insufficient_funds", ""},
      {ChainAptos, "INSUFFICIENT BALANCE", ""},
      {ChainAptos, "ACCOUNT NOT FOUND", ""},
      {ChainEVM, "EVM 接收地址格式错误", ""},
      // Solana's words for a sender out of lamports or never credited
      {ChainSol, "Sol 交易发送失败: custom program error: 0x1 data: {\"logs\":[\"Transfer: insufficient lamports 999, need 1000\"]}",
       std::string("Sol ") + kFunds},
      {ChainSol, "Attempt to debit an account but found no record of a prior credit.", std::string("Sol ") + kAccount},
      {ChainSol, "insufficient_lamports", ""},
      {ChainSol, "", ""},
      // dotless i (U+0131) and long s (U+017F) upper-case to I and S
      {ChainEVM, "\u0131nsufficient funds", std::string("EVM ") + kFunds},
      {ChainEVM, "in\u017Fufficient funds", std::string("EVM ") + kFunds},
      {ChainAptos, "account_not_found\u017F", std::string("APTOS ") + kAccount},
      // other non-ASCII letters are not folded onto ASCII
      {ChainEVM, "\u0130nsufficient funds", ""},  // capital I with dot
      {ChainEVM, "ｉnsufficient funds", ""},        // full-width i
      // an invalid byte in front does not hide a match
      {ChainEVM, "\xE0insufficient funds", std::string("EVM ") + kFunds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Error in(c.text);
    const Error out = normalizeSendError(c.chain, in);
    if (c.want.empty()) {
      EXPECT_FALSE(isFatalSendError(out));
      EXPECT_EQ(out.message(), c.text);
      continue;
    }
    EXPECT_TRUE(isFatalSendError(out));
    EXPECT_EQ(out.message(), c.want);  // the cause's text is not appended
    ASSERT_NE(out.cause(), nullptr);
    EXPECT_EQ(out.cause()->message(), c.text);
  }
}

// A transfer below the rent-exempt minimum to a new account names that
// account; only account 0, the fee payer, means the sender is short.
TEST(NormalizeSendError, SolanaRentShortfall) {
  const std::string prefix = "Sol 发送失败: Transaction simulation failed: ";
  const struct {
    std::string text;
    bool fatal;
  } cases[] = {
      {"Transaction results in an account (1) with insufficient funds for rent", false},
      {"Transaction results in an account (2) with insufficient funds for rent", false},
      {"Transaction results in an account (10) with insufficient funds for rent", false},
      {"Transaction results in an account (0) with insufficient funds for rent", true},
      {"TRANSACTION RESULTS IN AN ACCOUNT (1) WITH INSUFFICIENT FUNDS FOR RENT", false},
      // another insufficient-funds reason in the same text still counts
      {"Transaction results in an account (1) with insufficient funds for rent; Insufficient funds for fee", true},
      {"insufficient funds for rent", true},
      {"an account () with insufficient funds for rent", true},
      {"an account (1) with insufficient funds", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Error out = normalizeSendError(ChainSol, Error(prefix + c.text));
    EXPECT_EQ(isFatalSendError(out), c.fatal);
    EXPECT_EQ(out.message(), c.fatal ? std::string("Sol ") + kFunds : prefix + c.text);
  }
}

TEST(FatalSendError, RecognisedByKind) {
  const Error cause("node said no");
  const Error fatal = newFatalSendError("EVM 余额不足，无法继续发送", cause);
  EXPECT_TRUE(isFatalSendError(fatal));
  EXPECT_EQ(fatal.message(), "EVM 余额不足，无法继续发送");
  ASSERT_NE(fatal.cause(), nullptr);
  EXPECT_EQ(fatal.cause()->message(), "node said no");

  EXPECT_TRUE(isFatalSendError(newFatalSendError("x")));
  EXPECT_EQ(newFatalSendError("x").cause(), nullptr);

  // Only the fatal error itself counts; wrapped inside another it does not.
  const Error wrapped = wrap("第 3 批", wrap("发送失败", fatal));
  EXPECT_FALSE(isFatalSendError(wrapped));
  EXPECT_EQ(wrapped.message(), "第 3 批: 发送失败: EVM 余额不足，无法继续发送");

  EXPECT_FALSE(isFatalSendError(Error("insufficient funds")));
  EXPECT_FALSE(isFatalSendError(Context::canceledError()));
  EXPECT_FALSE(isFatalSendError(wrap("a", Error("b"))));
}

TEST(NormalizeSendError, FatalInputKeepsItsKind) {
  const Error fatal = newFatalSendError("Sol 余额不足，无法继续发送", Error("insufficient funds"));
  const Error out = normalizeSendError(ChainSol, fatal);
  EXPECT_TRUE(isFatalSendError(out));
  EXPECT_EQ(out.message(), fatal.message());
}

}  // namespace
}  // namespace velkor
