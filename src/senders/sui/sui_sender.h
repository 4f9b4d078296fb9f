// SUI payments from one named coin that funds every transfer and pays its
// gas, through Sui's GraphQL service: a batch of recipients per programmable
// transaction, one transaction at a time, its gas budget from a simulation of
// its own bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/ed25519.h"
#include "crypto/secret.h"
#include "net/graphql_client.h"
#include "send/contracts.h"
#include "senders/sui/sui_coin_state.h"
#include "senders/sui/sui_graphql.h"
#include "senders/sui/sui_transaction.h"

namespace velkor {

class SuiSender final : public ChainSender {
 public:
  PipelineShape Shape() const override;
  // Reads the named coin and the reference gas price; the coin's balance is
  // what the run may spend, since it pays every amount and all the gas.
  Result<BigInt> Start(const Context& ctx) override;
  // One payment to every recipient, its gas budget from a simulation of the
  // same transaction plus a margin; refused above the cap.
  Result<std::unique_ptr<SignedTransaction>> Sign(const Context& ctx,
                                                  std::span<const std::string> recipients) override;
  // Executes the bytes: the effects in the answer settle the payment.
  SubmitOutcome Submit(const Context& ctx, const SignedTransaction& tx) override;
  // The effects the service holds under each payment's digest.
  Result<std::vector<TxEvidence>> Status(const Context& ctx, std::span<const SignedTransaction* const> txs) override;
  Result<SendEstimate> Preflight(const Context& ctx, const std::vector<std::string>& recipients) override;
  std::string SenderAddress() override;
  // "0x" and exactly 64 hex digits: a short form is refused, never padded.
  Result<> CheckRecipient(const std::string& to) const override;

 private:
  friend Result<std::unique_ptr<SuiSender>> NewSuiSender(const std::string&, const std::string&, const std::string&,
                                                         std::uint64_t);
  SuiSender(std::unique_ptr<GraphQLClient> client, Secret<Ed25519Seed> seed, std::string suiObjectID,
            std::uint64_t amount);

  // The payment to `recipients` from the coin, its budget from a simulation
  // of the same transaction. Refused (fatally) when the coin does not hold
  // the amounts or the gas, or the budget would pass the cap; refused when
  // the simulation fails otherwise.
  Result<SuiPayment> pricedPayment(const Context& ctx, const std::vector<SuiAddress>& recipients,
                                   const SuiGasInputs& inputs);
  // The coin and gas price for the next payment: as the last effects left
  // the coin, or read afresh after a refusal.
  Result<SuiGasInputs> gasInputs(const Context& ctx);
  // The evidence in `effects` of payment `tx`, which also moves the coin on.
  TxEvidence evidenceOf(const SignedTransaction& tx, const SuiEffects& effects);

  std::unique_ptr<GraphQLClient> client_;
  Secret<Ed25519Seed> seed_;
  SuiAddress address_;
  std::string suiObjectID_;
  std::uint64_t amount_;
  SuiCoinState coin_;
  std::uint64_t gasPrice_ = 0;  // set by Start, again by any read of the coin
};

Result<std::unique_ptr<SuiSender>> NewSuiSender(const std::string& rpcURL, const std::string& privateKey,
                                                const std::string& suiObjectID, std::uint64_t amount);

}  // namespace velkor
