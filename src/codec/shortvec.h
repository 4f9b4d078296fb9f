// Solana's compact-u16 ("shortvec") length prefix: 1 to 3 bytes, seven value
// bits per byte, least significant first, 0x80 set on every byte but the last.
#pragma once

#include <cstdint>

#include "codec/bytes.h"

namespace velkor {

void appendShortVec(Bytes& out, std::uint16_t value);

}  // namespace velkor
