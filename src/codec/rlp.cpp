#include "codec/rlp.h"

#include <algorithm>

namespace velkor {
namespace {

// The short form holds lengths up to 55 in the prefix byte itself; longer
// payloads put their big-endian length after it.
void appendHeader(Bytes& out, std::size_t length, std::uint8_t shortBase, std::uint8_t longBase) {
  if (length <= 55) {
    out.push_back(static_cast<std::uint8_t>(shortBase + length));
    return;
  }
  std::uint8_t digits[sizeof(std::size_t)];
  int n = 0;
  for (std::size_t v = length; v != 0; v >>= 8) digits[n++] = static_cast<std::uint8_t>(v & 0xff);
  out.push_back(static_cast<std::uint8_t>(longBase + n));
  while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

Bytes rlpBytes(ByteView bytes) {
  if (bytes.size() == 1 && bytes[0] < 0x80) return Bytes{bytes[0]};
  Bytes out;
  out.reserve(bytes.size() + 9);
  appendHeader(out, bytes.size(), 0x80, 0xb7);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

Bytes rlpUint(ByteView bigEndian) {
  const auto first = std::find_if(bigEndian.begin(), bigEndian.end(), [](std::uint8_t b) { return b != 0; });
  return rlpBytes(ByteView(first, bigEndian.end()));
}

Bytes rlpUint(std::uint64_t value) {
  std::uint8_t be[8];
  for (int i = 7; i >= 0; --i, value >>= 8) be[i] = static_cast<std::uint8_t>(value & 0xff);
  return rlpUint(ByteView(be, 8));
}

Bytes rlpList(std::span<const Bytes> encodedItems) {
  std::size_t length = 0;
  for (const auto& item : encodedItems) length += item.size();
  Bytes out;
  out.reserve(length + 9);
  appendHeader(out, length, 0xc0, 0xf7);
  for (const auto& item : encodedItems) out.insert(out.end(), item.begin(), item.end());
  return out;
}

}  // namespace velkor
