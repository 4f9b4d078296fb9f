// JSON-RPC quantities: "0x" followed by hexadecimal digits.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "send/amount.h"

namespace velkor {

Result<BigInt> parseEvmQuantity(const nlohmann::json& value);
// The same, refused when it does not fit in 64 bits.
Result<std::uint64_t> parseEvmQuantityUint64(const nlohmann::json& value);

}  // namespace velkor
