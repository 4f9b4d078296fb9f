// Native-coin transfers on EVM chains: one legacy transaction per recipient,
// signed locally and submitted through the node's JSON-RPC.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/secp256k1.h"
#include "net/json_rpc.h"
#include "send/amount.h"
#include "send/contracts.h"
#include "wallet/key_forms.h"

namespace velkor {

// Time bounds of a sender. The defaults are what the program uses; tests pass
// much shorter bounds to see a hanging node end through the same code path.
struct EvmSenderLimits {
  // Makes the token that bounds construction and each Send.
  std::pair<Context, Context::CancelFunc> (*sendContext)(const Context& parent) = contextWithSendTimeout;
  // Bound of each preflight request (the preflight's caller sets no deadline).
  std::chrono::milliseconds preflightRequestTimeout{60000};
};

class EVMTransferSender final : public TransferSender, public PreflightChecker {
 public:
  ~EVMTransferSender() override;

  Result<std::string> Send(const Context& ctx, const std::string& to) override;
  Result<SendEstimate> Preflight(const Context& ctx, const std::vector<std::string>& recipients) override;
  // The sender's address, EIP-55 checksummed with "0x".
  std::string SenderAddress() override;

 private:
  friend Result<std::unique_ptr<EVMTransferSender>> NewEVMTransferSender(const std::string&, const std::string&,
                                                                         const BigInt&, const EvmSenderLimits&);
  EVMTransferSender() = default;

  std::unique_ptr<JsonRpcClient> client;
  Secp256k1PrivateKey key{};
  EvmAddressBytes from{};
  BigInt chainID;
  BigInt amount;
  std::uint64_t nonce = 0;
  EvmSenderLimits limits;
};

Result<std::unique_ptr<EVMTransferSender>> NewEVMTransferSender(const std::string& rpcURL,
                                                                const std::string& privateKey, const BigInt& amount);
Result<std::unique_ptr<EVMTransferSender>> NewEVMTransferSender(const std::string& rpcURL,
                                                                const std::string& privateKey, const BigInt& amount,
                                                                const EvmSenderLimits& limits);

}  // namespace velkor
