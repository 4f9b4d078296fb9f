#include "send/send_errors.h"

#include <memory>
#include <string_view>

namespace velkor {
namespace {

// Upper-cases just enough of the text for the ASCII patterns below: of the
// Unicode case mapping only a-z, U+0131 (dotless i) and U+017F (long s) have
// an ASCII upper case. Every other byte is kept as it is.
std::string upperForSearch(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'a' && c <= 'z') {
      out.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if (c == '\xC4' && i + 1 < text.size() && text[i + 1] == '\xB1') {
      out.push_back('I');
      ++i;
    } else if (c == '\xC5' && i + 1 < text.size() && text[i + 1] == '\xBF') {
      out.push_back('S');
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Solana's "Transaction results in an account (N) with insufficient funds for
// rent" names the account left below the rent-exempt minimum. For N other than
// 0 (the fee payer) that is the recipient of a too small transfer, not a
// sender out of coin: it fails that address only.
bool isRentShortfallOfOtherAccount(std::string_view upper, std::size_t at) {
  constexpr std::string_view before = ") WITH ";
  constexpr std::string_view after = " FOR RENT";
  constexpr std::string_view opening = "ACCOUNT (";
  if (upper.substr(at + std::string_view("INSUFFICIENT FUNDS").size()).substr(0, after.size()) != after) return false;
  if (at < before.size() || upper.substr(at - before.size(), before.size()) != before) return false;
  std::size_t digitsEnd = at - before.size();
  std::size_t digitsBegin = digitsEnd;
  while (digitsBegin > 0 && isDigit(upper[digitsBegin - 1])) --digitsBegin;
  if (digitsBegin == digitsEnd || digitsBegin < opening.size()) return false;
  if (upper.substr(digitsBegin - opening.size(), opening.size()) != opening) return false;
  const std::string_view index = upper.substr(digitsBegin, digitsEnd - digitsBegin);
  return index.find_first_not_of('0') != std::string_view::npos;
}

bool hasInsufficientFunds(std::string_view upper) {
  constexpr std::string_view pattern = "INSUFFICIENT FUNDS";
  for (auto at = upper.find(pattern); at != std::string_view::npos; at = upper.find(pattern, at + 1)) {
    if (!isRentShortfallOfOtherAccount(upper, at)) return true;
  }
  return false;
}

// Solana's words for a sender out of coin: the System Program's log when the
// account it debits holds less than the transfer ("Transfer: insufficient
// lamports <have>, need <need>"); only the sender is debited by a transfer.
constexpr std::string_view solanaTransferShort = "INSUFFICIENT LAMPORTS";
// The runtime's AccountNotFound: the fee payer, which is the sender, has never
// been credited ("Attempt to debit an account but found no record of a prior credit.").
constexpr std::string_view solanaPayerMissing = "NO RECORD OF A PRIOR CREDIT";

}  // namespace

Error newFatalSendError(std::string message) { return Error(std::move(message), ErrorKind::FatalSend); }

Error newFatalSendError(std::string message, const Error& cause) {
  return Error(std::move(message), ErrorKind::FatalSend, std::make_shared<const Error>(cause));
}

bool isFatalSendError(const Error& err) { return err.kind() == ErrorKind::FatalSend; }

Error normalizeSendError(Chain chain, const Error& err) {
  const std::string upper = upperForSearch(err.message());
  const auto has = [&](std::string_view pattern) { return upper.find(pattern) != std::string::npos; };
  const auto fatal = [&](std::string_view reason) {
    return newFatalSendError(Label(chain).append(" ").append(reason), err);
  };
  if (has("INSUFFICIENT_BALANCE_FOR_TRANSACTION_FEE")) return fatal("余额不足，无法支付交易手续费");
  if (has("INSUFFICIENT_BALANCE") || hasInsufficientFunds(upper) || has(solanaTransferShort)) {
    return fatal("余额不足，无法继续发送");
  }
  if (has("ACCOUNT_NOT_FOUND") || has("ACCOUNT DOES NOT EXIST") || has(solanaPayerMissing)) {
    return fatal("发送账户不存在或未激活");
  }
  return err;
}

}  // namespace velkor
