// Bech32 (BIP-173, not Bech32m). Errors name the kind of fault only and never
// repeat a character of the input, because the input is often a private key.
#pragma once

#include <string>
#include <string_view>

#include "codec/bytes.h"
#include "core/error.h"

namespace velkor {

struct Bech32Data {
  std::string hrp;  // human-readable part, lower case
  Bytes groups;     // the data part as 5-bit groups, checksum removed
};

// Decodes a Bech32 string of at most 90 characters with a valid checksum.
Result<Bech32Data> bech32Decode(std::string_view text);

// Regroups 5-bit groups into bytes. An incomplete last group must be at most
// 4 bits long and all zero.
Result<Bytes> bech32GroupsToBytes(ByteView groups);

}  // namespace velkor
