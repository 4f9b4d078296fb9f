#include "crypto/random.h"

#include <sodium.h>

#include "crypto/sodium_init.h"

namespace velkor {

Result<void> randomBytes(std::span<std::uint8_t> out) {
  if (auto r = ensureSodium(); !r) return r;
  // randombytes_buf draws from getrandom()/BCryptGenRandom and aborts rather
  // than return weak bytes, so a failure can only come from initialisation.
  randombytes_buf(out.data(), out.size());
  return {};
}

}  // namespace velkor
