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
  // Bound of the look-up that settles a submission without a reply; it has a
  // context of its own, so it runs after a Stop or a spent send bound too.
  std::chrono::milliseconds submissionLookupTimeout{5000};
};

class EVMTransferSender final : public TransferSender, public PreflightChecker, public RecipientChecker {
 public:
  ~EVMTransferSender() override;

  // A submission without a clear outcome (no reply, a refusal) is settled by
  // asking the node for the transaction's hash: known means sent; otherwise
  // the send fails and the next one reads the pending nonce afresh, so no
  // nonce that may already be in the node's pool is signed twice.
  Result<std::string> Send(const Context& ctx, const std::string& to) override;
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

  // Whether the node holds the transaction `hash` (pool or chain).
  bool nodeKnows(const std::string& hash);

  std::unique_ptr<JsonRpcClient> client;
  Secp256k1PrivateKey key{};
  EvmAddressBytes from{};
  BigInt chainID;
  BigInt amount;
  std::uint64_t nonce = 0;
  bool nonceInDoubt = false;  // read the pending nonce before the next signature
  EvmSenderLimits limits;
};

Result<std::unique_ptr<EVMTransferSender>> NewEVMTransferSender(const std::string& rpcURL,
                                                                const std::string& privateKey, const BigInt& amount);
Result<std::unique_ptr<EVMTransferSender>> NewEVMTransferSender(const std::string& rpcURL,
                                                                const std::string& privateKey, const BigInt& amount,
                                                                const EvmSenderLimits& limits);

}  // namespace velkor
