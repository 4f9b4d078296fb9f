// Whether the lists and file buffers of a generation run fit in memory.
#pragma once

#include <cstdint>
#include <optional>

#include "core/error.h"
#include "wallet/wallet_chain.h"

namespace velkor {

// Installed physical memory in bytes, or nullopt when the system does not say.
std::optional<std::uint64_t> physicalMemoryBytes();

// Bytes one wallet costs a run at most: its three list entries (string objects
// and heap blocks) plus its share of the largest file buffer.
std::uint64_t walletMemoryBytes(WalletChain chain);

// Refuses a run (count >= 1) whose estimate exceeds `physicalBytes`, with a reason that
// names the count, the estimate and the memory.
Result<void> checkRunFitsMemory(WalletChain chain, std::int64_t count, std::uint64_t physicalBytes);

}  // namespace velkor
