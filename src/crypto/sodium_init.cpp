#include "crypto/sodium_init.h"

#include <sodium.h>

namespace velkor {

Result<void> ensureSodium() {
  static const int status = sodium_init();
  if (status < 0) return fail("sodium_init: no usable random source");
  return {};
}

}  // namespace velkor
