// Binary Canonical Serialization (Sui, Aptos): a writer for what we sign.
#pragma once

#include <cstdint>
#include <string_view>

#include "codec/bytes.h"

namespace velkor {

class BcsWriter {
 public:
  BcsWriter& uleb128(std::uint64_t v);
  BcsWriter& u8(std::uint8_t v);
  BcsWriter& u16(std::uint16_t v);
  BcsWriter& u32(std::uint32_t v);
  BcsWriter& u64(std::uint64_t v);
  BcsWriter& boolean(bool v) { return u8(v ? 1 : 0); }
  BcsWriter& fixed(ByteView bytes);     // raw bytes, no length
  BcsWriter& bytes(ByteView bytes);     // ULEB128 length, then the bytes
  BcsWriter& str(std::string_view s);   // as bytes
  BcsWriter& vecLen(std::size_t n) { return uleb128(n); }
  BcsWriter& variant(std::uint32_t tag) { return uleb128(tag); }

  const Bytes& data() const { return out_; }
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
};

}  // namespace velkor
