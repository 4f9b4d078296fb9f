// Hexadecimal text. Decoding errors name the kind of fault only, never the
// offending character, because the input is often a private key.
#pragma once

#include <string>
#include <string_view>

#include "codec/bytes.h"
#include "core/error.h"

namespace velkor {

std::string hexEncode(ByteView bytes);       // lower case
std::string hexEncodeUpper(ByteView bytes);  // upper case

// Pairs of digits 0-9, a-f, A-F; "invalid byte" or "odd length hex string".
Result<Bytes> hexDecode(std::string_view text);

}  // namespace velkor
