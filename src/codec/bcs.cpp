#include "codec/bcs.h"

namespace velkor {

BcsWriter& BcsWriter::uleb128(std::uint64_t v) {
  do {
    std::uint8_t b = v & 0x7F;
    v >>= 7;
    if (v != 0) b |= 0x80;
    out_.push_back(b);
  } while (v != 0);
  return *this;
}

BcsWriter& BcsWriter::u8(std::uint8_t v) {
  out_.push_back(v);
  return *this;
}

BcsWriter& BcsWriter::u16(std::uint16_t v) {
  for (int i = 0; i < 2; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}

BcsWriter& BcsWriter::u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}

BcsWriter& BcsWriter::u64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}

BcsWriter& BcsWriter::fixed(ByteView b) {
  out_.insert(out_.end(), b.begin(), b.end());
  return *this;
}

BcsWriter& BcsWriter::bytes(ByteView b) {
  uleb128(b.size());
  return fixed(b);
}

BcsWriter& BcsWriter::str(std::string_view s) {
  uleb128(s.size());
  out_.insert(out_.end(), s.begin(), s.end());
  return *this;
}

}  // namespace velkor
