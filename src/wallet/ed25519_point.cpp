#include "wallet/ed25519_point.h"

#include <boost/multiprecision/cpp_int.hpp>

namespace velkor {
namespace {

// Exact field arithmetic; speed does not matter for a one-off key check.
using cpp_int = boost::multiprecision::number<boost::multiprecision::cpp_int_backend<>, boost::multiprecision::et_off>;

const cpp_int& fieldPrime() {
  static const cpp_int p = (cpp_int(1) << 255) - 19;
  return p;
}

// d = -121665 / 121666 mod p
const cpp_int& curveD() {
  static const cpp_int d = [] {
    const cpp_int& p = fieldPrime();
    const cpp_int inv = boost::multiprecision::powm(cpp_int(121666), p - 2, p);
    return cpp_int((p - 121665) * inv % p);
  }();
  return d;
}

}  // namespace

bool isEd25519CurvePoint(ByteView encoded) {
  if (encoded.size() != 32) return false;
  const bool signBit = (encoded[31] & 0x80) != 0;
  Bytes yBytes(encoded.begin(), encoded.end());
  yBytes[31] &= 0x7F;
  cpp_int y;
  import_bits(y, yBytes.begin(), yBytes.end(), 8, /*msv_first=*/false);

  const cpp_int& p = fieldPrime();
  y %= p;
  const cpp_int y2 = y * y % p;
  const cpp_int u = (y2 + p - 1) % p;    // y^2 - 1
  const cpp_int v = (curveD() * y2 + 1) % p;  // d y^2 + 1, never 0 (d is not a square)
  if (u == 0) return !signBit;  // x = 0: only the encoding with a clear sign bit
  const cpp_int x2 = u * boost::multiprecision::powm(v, p - 2, p) % p;
  // Euler's criterion: x2 is a square exactly when x2^((p-1)/2) = 1.
  return boost::multiprecision::powm(x2, (p - 1) / 2, p) == 1;
}

}  // namespace velkor
