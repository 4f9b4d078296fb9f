// The chain families a batch send can target.
#pragma once

#include <cstdint>
#include <string>

namespace velkor {

enum class Chain : std::int64_t {
  ChainEVM = 0,
  ChainSol = 1,
  ChainSui = 2,
  ChainAptos = 3,
};
using enum Chain;

// "EVM", "Sol", "SUI", "APTOS"; "UNKNOWN" for any other value.
std::string Label(Chain c);
// The built-in endpoint (a build-time setting); empty for an unknown chain.
std::string DefaultRPCURL(Chain c);
// Decimal places between a whole coin and the base unit; -1 for an unknown chain.
int Decimals(Chain c);

}  // namespace velkor
