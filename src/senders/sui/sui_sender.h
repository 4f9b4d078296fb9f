// SUI transfers from one named coin that funds every transfer and pays its
// gas, one transaction per recipient, through Sui's GraphQL service.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crypto/ed25519.h"
#include "net/graphql_client.h"
#include "send/contracts.h"
#include "senders/sui/sui_transaction.h"

namespace velkor {

class SuiTransferSender : public TransferSender, public PreflightChecker, public RecipientChecker {
 public:
  ~SuiTransferSender() override;

  // Builds, signs and executes one transfer; returns its digest.
  Result<std::string> Send(const Context& ctx, const std::string& to) override;
  Result<SendEstimate> Preflight(const Context& ctx, const std::vector<std::string>& recipients) override;
  std::string SenderAddress() override;
  // "0x" and exactly 64 hex digits: a short form is refused, never padded.
  Result<> CheckRecipient(const std::string& to) const override;

 private:
  friend Result<std::unique_ptr<SuiTransferSender>> NewSuiTransferSender(const std::string&, const std::string&,
                                                                         const std::string&, std::uint64_t);
  SuiTransferSender(std::unique_ptr<GraphQLClient> client, const Ed25519Seed& seed, std::string suiObjectID,
                    std::uint64_t amount);

  Result<Bytes> buildTransfer(const Context& ctx, const SuiAddress& recipient);
  // One look-up, on its own short bound: the service knows the transaction of
  // `digest` as executed successfully.
  bool succeeded(const std::string& digest);

  std::unique_ptr<GraphQLClient> client_;
  Ed25519Seed seed_;
  SuiAddress address_;
  std::string suiObjectID_;
  std::uint64_t amount_;
  // The coin's reference as the last execution left it. The service's reads
  // trail execution, so the next transfer builds on this one; empty until the
  // first execution and after any request whose outcome did not return it.
  std::optional<SuiObjectRef> coin_;
};

Result<std::unique_ptr<SuiTransferSender>> NewSuiTransferSender(const std::string& rpcURL,
                                                                const std::string& privateKey,
                                                                const std::string& suiObjectID, std::uint64_t amount);

}  // namespace velkor
