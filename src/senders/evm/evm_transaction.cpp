#include "senders/evm/evm_transaction.h"

#include <array>
#include <iterator>

#include "codec/hex.h"
#include "codec/rlp.h"

namespace velkor {
namespace {

Bytes rlpBigUint(const BigInt& v) {
  Bytes be;
  boost::multiprecision::export_bits(v, std::back_inserter(be), 8);
  return rlpUint(be);
}

}  // namespace

Result<EvmSignedTransaction> signEvmLegacyTransfer(const EvmLegacyTransfer& tx, const Secp256k1PrivateKey& key,
                                                   const BigInt& chainId) {
  if (chainId <= 0) return fail("chain ID must be positive for EIP-155 signing");
  if (tx.gasPrice < 0 || tx.value < 0) return fail("negative gas price or value");

  std::array<Bytes, 9> fields{rlpUint(tx.nonce), rlpBigUint(tx.gasPrice), rlpUint(tx.gasLimit),
                              rlpBytes(tx.to),   rlpBigUint(tx.value),    rlpBytes({}),
                              rlpBigUint(chainId), rlpUint(std::uint64_t{0}), rlpUint(std::uint64_t{0})};
  const Hash32 sighash = keccak256(rlpList(fields));
  auto sig = secp256k1SignRecoverable(key, sighash);
  if (!sig) return std::unexpected(sig.error());

  fields[6] = rlpBigUint(BigInt(sig->recoveryId) + chainId * 2 + 35);
  fields[7] = rlpUint(sig->r);
  fields[8] = rlpUint(sig->s);
  EvmSignedTransaction out;
  out.encoding = rlpList(fields);
  out.hash = keccak256(out.encoding);
  return out;
}

std::optional<EvmAddressBytes> parseEvmAddress(std::string_view text) {
  if (text.size() == 42 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.size() != 40) return std::nullopt;
  auto bytes = hexDecode(text);
  if (!bytes) return std::nullopt;
  EvmAddressBytes out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

}  // namespace velkor
