// Native APT transfers: one 0x1::aptos_account::batch_transfer transaction per
// batch of recipients, its gas settled by a simulation just before it is
// built, signed, submitted and waited for.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "crypto/ed25519.h"
#include "send/amount.h"
#include "send/contracts.h"
#include "senders/aptos/aptos_address.h"
#include "senders/aptos/aptos_rest_client.h"
#include "senders/aptos/aptos_transaction.h"
#include "senders/aptos/aptos_wait.h"

namespace velkor {

// The outcome of one simulation.
struct aptosFeeEstimate {
  std::uint64_t gasUsed = 0;
  std::uint64_t gasUnitPrice = 0;
  std::uint64_t maxGasAmount = 0;  // as the node reported it, possibly 0
  BigInt feePerBatch;              // gasUsed * gasUnitPrice, octas
};

struct AptosAccount {
  Ed25519Seed seed{};
  Ed25519PublicKey publicKey{};
  AptosAddress address{};
};

class AptosTransferSender : public TransferSender,
                            public BatchTransferSender,
                            public PreflightChecker,
                            public RecipientChecker {
 public:
  AptosTransferSender(std::unique_ptr<AptosRestClient> client, const AptosAccount& acct, std::uint64_t amount,
                      AptosWaitLimits waitLimits);
  ~AptosTransferSender() override;

  Result<std::string> Send(const Context& ctx, const std::string& to) override;
  Result<std::string> SendBatch(const Context& ctx, const std::vector<std::string>& recipients) override;
  // Simulates the first batch only; the context is not consulted. When that
  // simulation fails, the estimate shows its VM status and is not enough.
  Result<SendEstimate> Preflight(const Context& ctx, const std::vector<std::string>& recipients) override;
  std::string SenderAddress() override;
  // See parseAptosRecipient.
  Result<> CheckRecipient(const std::string& to) const override;

  // The real transaction for `recipients` (gas from a simulation) and that
  // simulation's figures; a simulation that fails is an error with its VM status.
  Result<std::pair<AptosRawTransaction, aptosFeeEstimate>> buildTransferTransaction(
      const std::vector<std::string>& recipients);

 private:
  // The payload for `recipients` and its simulation, whatever its outcome.
  Result<std::pair<AptosEntryFunction, AptosSimulatedGas>> simulateTransfer(const std::vector<std::string>& recipients);
  Result<std::string> sendToMany(const Context& ctx, const std::vector<std::string>& recipients);
  Result<AptosRawTransaction> transaction(const AptosEntryFunction& payload, std::uint64_t maxGasAmount,
                                          std::uint64_t gasUnitPrice);

  std::unique_ptr<AptosRestClient> client;
  AptosAccount acct;
  std::uint64_t amount;
  AptosWaitLimits waitLimits;
};

// `waitLimits` and `requestLimit` (the bound of each node request) exist for
// tests; the batch factory leaves them at their defaults.
Result<std::unique_ptr<AptosTransferSender>> NewAptosTransferSender(
    const std::string& rpcURL, const std::string& privateKey, std::uint64_t amount, AptosWaitLimits waitLimits = {},
    std::chrono::milliseconds requestLimit = std::chrono::seconds(60));

}  // namespace velkor
