// Decimal amounts of whole coins as exact integer counts of base units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/multiprecision/cpp_int.hpp>

#include "core/error.h"

namespace velkor {

using BigInt = boost::multiprecision::cpp_int;

// Whole coins as text → base units with `decimals` places (EVM: no upper bound).
Result<BigInt> parseDecimalAmount(std::string_view text, int decimals);
// The same, limited to the unsigned 64-bit range (Solana, Sui, Aptos).
Result<std::uint64_t> parseDecimalAmountUint64(std::string_view text, int decimals);
// Base units → decimal text of whole coins.
std::string formatBigIntUnits(const BigInt& units, int decimals);
// A node's decimal text of base units: one or more ASCII digits, leading
// zeros allowed (and read as decimal, never as octal).
Result<BigInt> parseDecimalDigits(std::string_view digits);
bool isDigits(std::string_view s);

}  // namespace velkor
