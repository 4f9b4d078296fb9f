// Hex, Base58 and Base64 decoders on arbitrary text: no crash, and whatever
// decodes must encode back to a text that decodes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "codec/base58.h"
#include "codec/base64.h"
#include "codec/hex.h"

using namespace velkor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto b = hexDecode(text)) {
    if (*hexDecode(hexEncode(*b)) != *b) std::abort();
  }
  if (auto b = base58Decode(text)) {
    if (base58Encode(*b) != text) std::abort();  // Base58 has one text per byte string
  }
  if (auto b = base64Decode(text)) {
    if (*base64Decode(base64Encode(*b)) != *b) std::abort();
  }
  return 0;
}
