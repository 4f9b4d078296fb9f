// Lamport transfers from one Solana keypair: one System Program transfer per
// recipient in a legacy transaction, and the preflight estimate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "crypto/ed25519.h"
#include "net/json_rpc.h"
#include "send/contracts.h"
#include "senders/sol/sol_message.h"

namespace velkor {

class SolTransferSender final : public TransferSender, public PreflightChecker, public RecipientChecker {
 public:
  // Returns the signature the node reports; does not wait for confirmation.
  Result<std::string> Send(const Context& ctx, const std::string& to) override;
  Result<SendEstimate> Preflight(const Context& ctx, const std::vector<std::string>& recipients) override;
  std::string SenderAddress() override;
  // 32 bytes in Base58; off-curve (program-derived) addresses included.
  Result<> CheckRecipient(const std::string& to) const override;

  ~SolTransferSender() override;

 private:
  friend Result<std::unique_ptr<SolTransferSender>> NewSolTransferSender(const std::string& rpcURL,
                                                                        const std::string& privateKey,
                                                                        std::uint64_t lamports);
  SolTransferSender(std::unique_ptr<JsonRpcClient> client, const Ed25519Seed& seed, const SolPubkey& publicKey,
                    std::uint64_t lamports);

  // Blockhash, message, signature and submission, all under `ctx`.
  Result<std::string> transfer(const Context& ctx, const SolPubkey& to);
  // One look-up, on its own short bound: the node knows the transaction of
  // `signature` as landed without an error.
  bool landed(const std::string& signature);
  // The transfer of `lamports` to `to`, unsigned, with `recent` as its blockhash.
  Result<SolLegacyMessage> transferMessage(const SolPubkey& to, const SolHash& recent) const;
  Result<std::uint64_t> feePerTransfer(const Context& ctx, const std::vector<std::string>& recipients);

  std::unique_ptr<JsonRpcClient> client;
  Ed25519Seed seed;     // first half of the stored keypair
  SolPubkey publicKey;  // second half, the seed's own public key: the sender's address
  std::uint64_t lamports;
};

// Sends nothing to the node. `privateKey` is the Base58 text of a 64-byte keypair
// whose second half is the public key of its first; any other key is refused.
Result<std::unique_ptr<SolTransferSender>> NewSolTransferSender(const std::string& rpcURL,
                                                                const std::string& privateKey,
                                                                std::uint64_t lamports);

}  // namespace velkor
