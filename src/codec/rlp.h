// Recursive Length Prefix encoding (Ethereum), for the transactions we sign.
#pragma once

#include <cstdint>
#include <span>

#include "codec/bytes.h"

namespace velkor {

// A byte string.
Bytes rlpBytes(ByteView bytes);
// An unsigned integer: its big-endian bytes without leading zeros (0 is the
// empty string). `bigEndian` may carry leading zeros.
Bytes rlpUint(ByteView bigEndian);
Bytes rlpUint(std::uint64_t value);
// A list of items that are already encoded.
Bytes rlpList(std::span<const Bytes> encodedItems);

}  // namespace velkor
