#pragma once

#include <array>
#include <cstdint>

#include "codec/bytes.h"

namespace velkor {

using Hash32 = std::array<std::uint8_t, 32>;

Hash32 keccak256(ByteView data);   // Ethereum's Keccak (original padding), not FIPS SHA3
Hash32 sha3_256(ByteView data);    // FIPS 202
Hash32 blake2b_256(ByteView data); // unkeyed, 32-byte digest

}  // namespace velkor
