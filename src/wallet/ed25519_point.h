// Whether 32 bytes decode as a point of the Ed25519 curve.
#pragma once

#include "codec/bytes.h"

namespace velkor {

// Compressed Edwards form (RFC 8032, 5.1.3): the low 255 bits little-endian are
// y, the top bit is the sign of x. A y of p or more is read modulo p (such
// non-canonical encodings of valid points are accepted); the point exists when
// (y^2 - 1) / (d y^2 + 1) has a square root; x = 0 with the sign bit set is
// refused. Small-order points are points too. Anything but 32 bytes is false.
bool isEd25519CurvePoint(ByteView encoded);

}  // namespace velkor
