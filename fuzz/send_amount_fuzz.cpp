// Decimal amounts: whatever the parser accepts formats back to a text that
// parses to the same count of base units, the 64-bit parser agrees with the
// unbounded one, and any count of base units survives format and parse.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "fault.h"
#include "send/amount.h"

using namespace velkor;
using velkor::fuzz::fault;

namespace {

// Digits, at most one point with digits on both sides, no redundant zeros.
bool canonical(const std::string& text) {
  const auto point = text.find('.');
  const std::string whole = text.substr(0, point);
  if (whole.empty() || !isDigits(whole) || (whole.size() > 1 && whole[0] == '0')) return false;
  if (point == std::string::npos) return true;
  const std::string frac = text.substr(point + 1);
  return !frac.empty() && isDigits(frac) && frac.back() != '0';
}

void checkFormat(const BigInt& units, int decimals) {
  const std::string text = formatBigIntUnits(units, decimals);
  if (!canonical(text)) fault("formatted text is not plain decimal", text);
  auto back = parseDecimalAmount(text, decimals);
  if (units == 0) {
    if (back) fault("zero formatted and parsed back as an amount", text);
    return;
  }
  if (!back) fault("formatted text is refused", text + " -> " + back.error().message());
  if (*back != units) fault("format and parse lose units", units.str() + " -> " + text + " -> " + back->str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int decimals = data[0] % 25;  // the chains use 8, 9 and 18
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  auto big = parseDecimalAmount(text, decimals);
  auto small = parseDecimalAmountUint64(text, decimals);
  if (big) {
    if (*big <= 0) fault("accepted amount is not positive", big->str());
    checkFormat(*big, decimals);
    if (*big <= std::numeric_limits<std::uint64_t>::max()) {
      if (!small || BigInt(*small) != *big) fault("64-bit parser disagrees", std::string(text));
    } else if (small || small.error().message() != "发送数量超过 uint64 范围") {
      fault("64-bit parser accepts or misnames an amount beyond 64 bits", std::string(text));
    }
  } else {
    if (small) fault("64-bit parser accepts what the unbounded one refuses", std::string(text));
    if (small.error().message() != big.error().message()) fault("64-bit parser changes the error", std::string(text));
  }

  // The input's bytes as a count of base units: format, then parse back.
  BigInt units;  // import_bits needs at least one byte
  if (size > 1) import_bits(units, data + 1, data + size);
  checkFormat(units, decimals);
  return 0;
}
