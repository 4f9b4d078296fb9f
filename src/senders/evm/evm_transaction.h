// Legacy (untyped) EVM value transfers, signed per EIP-155.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "codec/bytes.h"
#include "core/error.h"
#include "crypto/hash.h"
#include "crypto/secp256k1.h"
#include "send/amount.h"
#include "wallet/key_forms.h"

namespace velkor {

inline constexpr std::uint64_t evmTransferGasLimit = 21000;

// A plain transfer: no call data.
struct EvmLegacyTransfer {
  std::uint64_t nonce = 0;
  BigInt gasPrice;
  std::uint64_t gasLimit = evmTransferGasLimit;
  EvmAddressBytes to{};
  BigInt value;
};

struct EvmSignedTransaction {
  Bytes encoding;  // RLP of nonce, gas price, gas, to, value, data, v, r, s
  Hash32 hash;     // Keccak-256 of `encoding`: the transaction hash
};

// Signs keccak256(rlp(nonce, gasPrice, gas, to, value, data, chainId, 0, 0))
// with a low-s recoverable signature; v = recovery id + 2 * chainId + 35.
// `chainId` must be positive.
Result<EvmSignedTransaction> signEvmLegacyTransfer(const EvmLegacyTransfer& tx, const Secp256k1PrivateKey& key,
                                                   const BigInt& chainId);

// An optional "0x" or "0X" followed by exactly 40 hexadecimal digits in any
// letter case; the EIP-55 checksum is not checked.
std::optional<EvmAddressBytes> parseEvmAddress(std::string_view text);

}  // namespace velkor
