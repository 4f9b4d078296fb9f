#pragma once

#include <cstdint>
#include <span>

#include "core/error.h"

namespace velkor {

// Fills `out` from the operating system's cryptographic random source.
Result<void> randomBytes(std::span<std::uint8_t> out);

}  // namespace velkor
