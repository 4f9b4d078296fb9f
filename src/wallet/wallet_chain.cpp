#include "wallet/wallet_chain.h"

#include <algorithm>

#include "codec/base58.h"
#include "crypto/ed25519.h"
#include "crypto/secp256k1.h"
#include "wallet/key_forms.h"

namespace velkor {

const char* walletLabel(WalletChain chain) {
  switch (chain) {
    case WalletChain::Evm: return "EVM";
    case WalletChain::Sol: return "Sol";
    case WalletChain::Sui: return "SUI";
    case WalletChain::Aptos: return "APTOS";
  }
  return "EVM";
}

const char* walletFolder(WalletChain chain) {
  switch (chain) {
    case WalletChain::Evm: return "EVM";
    case WalletChain::Sol: return "SOL";
    case WalletChain::Sui: return "SUI";
    case WalletChain::Aptos: return "APTOS";
  }
  return "EVM";
}

WalletTextSizes walletTextSizes(WalletChain chain) {
  switch (chain) {
    case WalletChain::Evm: return {64, 42};
    case WalletChain::Sol: return {88, 44};  // Base58 of 64 and of 32 bytes
    case WalletChain::Sui: return {66, 66};
    case WalletChain::Aptos: return {79, 66};
  }
  return {88, 66};
}

bool makeWallet(WalletChain chain, std::span<const std::uint8_t, kWalletRandomBytes> random,
                std::string& privateKey, std::string& address) {
  if (chain == WalletChain::Evm) {
    Secp256k1PrivateKey key;
    std::copy(random.begin(), random.end(), key.begin());
    auto pub = secp256k1PublicKey(key);
    if (!pub) return false;
    privateKey = evmPrivateKeyText(key);
    address = evmChecksumAddress(evmAddressBytes(*pub));
    return true;
  }
  Ed25519Seed seed;
  std::copy(random.begin(), random.end(), seed.begin());
  const Ed25519PublicKey pub = ed25519PublicFromSeed(seed);
  switch (chain) {
    case WalletChain::Sol: {
      std::array<std::uint8_t, 64> full;
      std::copy(seed.begin(), seed.end(), full.begin());
      std::copy(pub.begin(), pub.end(), full.begin() + 32);
      privateKey = base58Encode(full);
      address = base58Encode(pub);
      break;
    }
    case WalletChain::Sui:
      privateKey = suiPrivateKeyFromSeed(seed);
      address = suiAddressFromEd25519(pub);
      break;
    default:
      privateKey = aptosPrivateKeyFromSeed(seed);
      address = aptosAddressFromEd25519(pub);
      break;
  }
  return true;
}

}  // namespace velkor
