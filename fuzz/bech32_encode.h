// A plain Bech32 (BIP-173) encoder for the fuzz targets, written from the BIP
// to check the decoder against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/bytes.h"

namespace velkor::fuzz {

inline std::uint32_t bech32Polymod(const Bytes& values) {
  constexpr std::uint32_t gen[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
  std::uint32_t chk = 1;
  for (std::uint8_t v : values) {
    const std::uint32_t top = chk >> 25;
    chk = (chk & 0x1ffffff) << 5 ^ v;
    for (int i = 0; i < 5; ++i) chk ^= ((top >> i) & 1) ? gen[i] : 0;
  }
  return chk;
}

// `hrp` in lower case; `groups` are 5-bit values.
inline std::string bech32Encode(std::string_view hrp, const Bytes& groups) {
  constexpr std::string_view charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
  Bytes values;
  for (char c : hrp) values.push_back(static_cast<std::uint8_t>(c) >> 5);
  values.push_back(0);
  for (char c : hrp) values.push_back(static_cast<std::uint8_t>(c) & 31);
  values.insert(values.end(), groups.begin(), groups.end());
  values.insert(values.end(), 6, 0);
  const std::uint32_t mod = bech32Polymod(values) ^ 1;
  std::string out(hrp);
  out += '1';
  for (std::uint8_t g : groups) out += charset[g];
  for (int i = 0; i < 6; ++i) out += charset[(mod >> (5 * (5 - i))) & 31];
  return out;
}

// Bytes as 5-bit groups, the last one zero-padded.
inline Bytes bytesToGroups(ByteView bytes) {
  Bytes out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::uint8_t b : bytes) {
    acc = (acc << 8 | b) & 0xfff;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out.push_back((acc >> bits) & 31);
    }
  }
  if (bits > 0) out.push_back((acc << (5 - bits)) & 31);
  return out;
}

}  // namespace velkor::fuzz
