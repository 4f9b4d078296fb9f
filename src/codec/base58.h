// Base58 with the Bitcoin alphabet. Errors never repeat an input character.
#pragma once

#include <string>
#include <string_view>

#include "codec/bytes.h"
#include "core/error.h"

namespace velkor {

std::string base58Encode(ByteView bytes);

// "zero length string", "high-bit set on invalid digit" (a byte above ASCII)
// or "invalid base58 digit" (an ASCII character outside the alphabet).
Result<Bytes> base58Decode(std::string_view text);

}  // namespace velkor
