// Aptos account addresses: 32 bytes, written as "0x" and hex digits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace velkor {

using AptosAddress = std::array<std::uint8_t, 32>;

// An optional lower-case "0x", then 1 to 64 hex digits in either case; the
// value is right-aligned in 32 bytes, so "0x1" and "1" are the same address.
Result<AptosAddress> parseAptosAddress(std::string_view text);

// A recipient of a transfer: only the full form, "0x" and exactly 64 hex
// digits, so that no short form is padded into an address nobody holds; the
// special addresses 0x0 to 0xf are refused too, coin sent there is lost.
// Fails with "APTOS 接收地址格式错误: " and the reason.
Result<AptosAddress> parseAptosRecipient(std::string_view text);

// "0x" and 64 lower-case digits (the form the node's URL paths take).
std::string aptosAddressLong(const AptosAddress& address);

// The long form, except that the special addresses 0x0 to 0xf print as "0x"
// and one digit.
std::string aptosAddressDisplay(const AptosAddress& address);

}  // namespace velkor
