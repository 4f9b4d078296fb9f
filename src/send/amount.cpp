#include "send/amount.h"

#include <exception>
#include <limits>

#include "core/text.h"

namespace velkor {
namespace {

BigInt powerOfTen(int exponent) {
  BigInt scale = 1;
  for (int i = 0; i < exponent; ++i) scale *= 10;
  return scale;
}

// Reads a string of ASCII digits as a base-10 integer. Leading zeros are
// dropped first: the library would otherwise read "010" as octal.
bool readDecimal(std::string_view digits, BigInt& out) {
  const auto first = digits.find_first_not_of('0');
  digits = first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
  try {
    out = BigInt(std::string(digits));
    return true;
  } catch (const std::exception&) {  // includes running out of memory on a huge text
    return false;
  }
}

}  // namespace

bool isDigits(std::string_view s) {
  // A byte outside '0'..'9' is either another ASCII character or part of a
  // non-ASCII code point; both make the text fail.
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Result<BigInt> parseDecimalAmount(std::string_view text, int decimals) {
  const std::string_view input = trimSpace(text);
  if (input.empty()) return fail("发送数量不能为空");
  if (input.front() == '-') return fail("发送数量不能为负数");

  const auto point = input.find('.');
  std::string_view whole = input.substr(0, point);
  std::string_view frac;
  if (point != std::string_view::npos) {
    frac = input.substr(point + 1);
    if (frac.find('.') != std::string_view::npos) return fail("发送数量格式不正确");
  }
  whole = trimSpace(whole);
  frac = trimSpace(frac);
  if (whole.empty()) whole = "0";

  if (static_cast<long long>(frac.size()) > decimals) return fail("小数位不能超过 " + std::to_string(decimals) + " 位");
  if (!isDigits(whole) || !isDigits(frac)) return fail("发送数量只能包含数字和小数点");

  BigInt amount;
  if (!readDecimal(whole, amount)) return fail("发送数量整数部分解析失败");
  amount *= powerOfTen(decimals);
  if (!frac.empty()) {
    std::string padded(frac);
    padded.append(static_cast<std::size_t>(decimals) - frac.size(), '0');
    BigInt fraction;
    if (!readDecimal(padded, fraction)) return fail("发送数量小数部分解析失败");
    amount += fraction;
  }
  if (amount <= 0) return fail("发送数量必须大于 0");
  return amount;
}

Result<std::uint64_t> parseDecimalAmountUint64(std::string_view text, int decimals) {
  auto amount = parseDecimalAmount(text, decimals);
  if (!amount) return fail(amount.error());
  if (*amount > std::numeric_limits<std::uint64_t>::max()) return fail("发送数量超过 uint64 范围");
  return amount->convert_to<std::uint64_t>();
}

Result<BigInt> parseDecimalDigits(std::string_view digits) {
  BigInt out;
  if (digits.empty() || !isDigits(digits) || !readDecimal(digits, out)) return fail("not a decimal integer");
  return out;
}

std::string formatBigIntUnits(const BigInt& units, int decimals) {
  if (units < 0) return "-" + formatBigIntUnits(-units, decimals);
  if (decimals <= 0) return units.str();
  const BigInt scale = powerOfTen(decimals);
  const BigInt whole = units / scale;
  const BigInt frac = units % scale;
  if (frac == 0) return whole.str();
  std::string fracText = frac.str();
  fracText.insert(0, static_cast<std::size_t>(decimals) - fracText.size(), '0');
  fracText.erase(fracText.find_last_not_of('0') + 1);
  return whole.str() + "." + fracText;
}

}  // namespace velkor
