// Native-coin transfers on EVM chains: one legacy transaction per recipient,
// signed locally with consecutive nonces, several in the node's pool at once,
// each settled by its receipt.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crypto/secp256k1.h"
#include "crypto/secret.h"
#include "net/json_rpc.h"
#include "send/amount.h"
#include "send/contracts.h"
#include "senders/evm/evm_node.h"
#include "wallet/key_forms.h"

namespace velkor {

// Transactions of one account in flight at once. geth keeps 16 executable
// transactions per account in its pool however full the pool gets (txpool
// AccountSlots); beyond them an account's later nonces may be evicted.
inline constexpr std::size_t evmAccountSlots = 16;

// Time bounds of a sender. The defaults are what the program uses; tests pass
// much shorter bounds to see a hanging node end through the same code path.
struct EvmSenderLimits {
  // Bound of each request of a run (Start, Sign, Submit, Status).
  std::chrono::milliseconds requestTimeout{30000};
  // Bound of each preflight request (the preflight's caller sets no deadline).
  std::chrono::milliseconds preflightRequestTimeout{60000};
};

class EvmTransfer;

class EVMTransferSender final : public ChainSender {
 public:
  PipelineShape Shape() const override;
  // Chain ID (once per sender), the pending and the latest nonce, and the
  // balance. A pending nonce above the latest one and above every nonce this
  // sender signed means transactions of this key that are not ours wait in
  // the node's pool: that is a fatal error, as ours would queue behind them
  // and execute only if they do (a run of this program stopped with unknown
  // outcomes leaves such transactions too: the user waits for them).
  Result<BigInt> Start(const Context& ctx) override;
  // A legacy EIP-155 transfer at the next nonce; the gas price is read again
  // once the last reading is a few seconds old, never per transfer.
  Result<std::unique_ptr<SignedTransaction>> Sign(const Context& ctx,
                                                  std::span<const std::string> recipients) override;
  SubmitOutcome Submit(const Context& ctx, const SignedTransaction& tx) override;
  Result<std::vector<TxEvidence>> Status(const Context& ctx, std::span<const SignedTransaction* const> txs) override;

  Result<SendEstimate> Preflight(const Context& ctx, const std::vector<std::string>& recipients) override;
  // The sender's address, EIP-55 checksummed with "0x".
  std::string SenderAddress() override;
  // "0x" and 40 hex digits (prefix optional); a mixed-case address must carry
  // its EIP-55 checksum, all lower or all upper case carries none.
  Result<> CheckRecipient(const std::string& to) const override;

 private:
  friend Result<std::unique_ptr<EVMTransferSender>> NewEVMTransferSender(const std::string&, const std::string&,
                                                                         const BigInt&, const EvmSenderLimits&);
  EVMTransferSender() = default;

  EvmNode node() const { return EvmNode(*client_, limits_.requestTimeout); }
  std::string fromHex() const;
  // The gas price for the next signature: the last one read, or a fresh one when it has aged.
  Result<BigInt> currentGasPrice(const Context& ctx);
  Result<TxEvidence> evidence(const Context& ctx, const EvmTransfer& tx) const;
  // "nonce too low" for our nonce: ours if it has a receipt, else something else spent the nonce.
  SubmitOutcome nonceAlreadyUsed(const Context& ctx, const EvmTransfer& tx, const Error& refusal) const;
  // A first submission the node refused: its nonce is free again. Returns
  // what was done so that later nonces do not wait behind it, for the reason text.
  std::string releaseNonce(const EvmTransfer& tx);
  // Signs and submits a transfer of nothing to ourselves at the refused one's nonce.
  std::string fillNonce(const EvmTransfer& refused);

  std::unique_ptr<JsonRpcClient> client_;
  Secret<Secp256k1PrivateKey> key_;
  EvmAddressBytes from_{};
  BigInt amount_;
  EvmSenderLimits limits_;

  // Sign's own, on the engine's thread.
  std::optional<BigInt> gasPrice_;
  std::chrono::steady_clock::time_point gasPriceReadAt_{};

  // Shared by Start and Sign with the Submit calls on the workers.
  mutable std::mutex mutex_;
  BigInt chainId_;  // 0 until the first Start
  std::uint64_t nextNonce_ = 0;
  std::uint64_t signedUpTo_ = 0;  // one past the highest nonce this sender signed
};

// Parses the key and opens the client; sends nothing.
Result<std::unique_ptr<EVMTransferSender>> NewEVMTransferSender(const std::string& rpcURL,
                                                                const std::string& privateKey, const BigInt& amount);
Result<std::unique_ptr<EVMTransferSender>> NewEVMTransferSender(const std::string& rpcURL,
                                                                const std::string& privateKey, const BigInt& amount,
                                                                const EvmSenderLimits& limits);

}  // namespace velkor
