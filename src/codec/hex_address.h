// The full written form of a 32-byte account address (Sui, Aptos): "0x" and
// exactly 64 hex digits. A recipient is read only in this form, since a short
// form left-padded with zeros is another address, one nobody holds the key to.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/error.h"

namespace velkor {

// "0x" (lower-case x) then exactly 64 digits 0-9, a-f, A-F. Reasons:
// "address must start with 0x", "address is not hex", and
// "address too short (<n> of 64 hex digits)" or "address too long (<n> of 64 hex digits)".
Result<std::array<std::uint8_t, 32>> parseFullHexAddress(std::string_view text);

}  // namespace velkor
