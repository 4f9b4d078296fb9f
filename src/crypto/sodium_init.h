#pragma once

#include "core/error.h"

namespace velkor {

// Initialises libsodium once (thread-safe); fails when no random source is usable.
Result<void> ensureSodium();

}  // namespace velkor
