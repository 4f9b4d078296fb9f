#include "codec/shortvec.h"

namespace velkor {

void appendShortVec(Bytes& out, std::uint16_t value) {
  unsigned rest = value;
  while (rest >= 0x80) {
    out.push_back(static_cast<std::uint8_t>((rest & 0x7f) | 0x80));
    rest >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(rest));
}

}  // namespace velkor
