// The four wallet families: names, text sizes and how one wallet is made.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace velkor {

enum class WalletChain { Evm, Sol, Sui, Aptos };

// "EVM", "Sol", "SUI", "APTOS": the name in messages.
const char* walletLabel(WalletChain chain);
// "EVM", "SOL", "SUI", "APTOS": the folder beside the executable.
const char* walletFolder(WalletChain chain);

// The longest private-key and address texts of the chain.
struct WalletTextSizes {
  std::size_t privateKey;
  std::size_t address;
};
WalletTextSizes walletTextSizes(WalletChain chain);

// Random bytes one wallet needs at most.
inline constexpr std::size_t kWalletRandomBytes = 32;

// Makes one wallet from 32 random bytes. Returns false when the bytes are no
// valid key (an EVM scalar of 0 or n or more) and new bytes must be drawn.
bool makeWallet(WalletChain chain, std::span<const std::uint8_t, kWalletRandomBytes> random,
                std::string& privateKey, std::string& address);

}  // namespace velkor
