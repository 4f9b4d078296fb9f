// Sui addresses and object IDs: 32 bytes, written "0x" and 64 lower-case hex digits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace velkor {

using SuiAddress = std::array<std::uint8_t, 32>;

// "0x" followed by 1 to 64 hex digits (either case); shorter forms are
// left-padded with zeros, as Sui writes 0x2 for the framework.
Result<SuiAddress> parseSuiAddress(std::string_view text);

std::string suiAddressText(const SuiAddress& address);

}  // namespace velkor
