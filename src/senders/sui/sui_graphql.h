// The Sui GraphQL reads, the simulation and the execution the sender needs,
// with their replies checked and turned into plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/context.h"
#include "core/error.h"
#include "net/graphql_client.h"
#include "senders/sui/sui_gas.h"
#include "senders/sui/sui_transaction.h"

namespace velkor {

// The named coin's current reference and balance in MIST, after checking
// that it is a Coin<0x2::sui::SUI> owned by `owner`, and the reference gas
// price, in one request.
struct SuiCoin {
  SuiObjectRef ref;
  std::uint64_t balance = 0;
};
struct SuiGasInputs {
  SuiCoin coin;
  std::uint64_t gasPrice = 0;
};
Result<SuiGasInputs> fetchSuiGasInputs(const Context& ctx, GraphQLClient& client, const std::string& objectID,
                                       const SuiAddress& owner);

// The address's total balance of 0x2::sui::SUI as the service writes it
// (decimal text in MIST); empty when the reply has none.
Result<std::string> fetchSuiTotalBalance(const Context& ctx, GraphQLClient& client, const SuiAddress& owner);

// What a transaction came to, as its effects say.
struct SuiEffects {
  std::string digest;
  bool success = false;
  std::string errorMessage;               // the service's text when !success
  std::optional<SuiObjectRef> gasObject;  // the gas coin's new reference
  std::optional<SuiGasSummary> gas;
};

// The effects the transaction's bytes would have now; nothing is executed.
// The gas summary is always there.
Result<SuiEffects> simulateSuiTransaction(const Context& ctx, GraphQLClient& client, const std::string& txBase64);

// Executes the signed bytes. A reply whose effects cannot be read is an error
// of kind NoReply: the transaction may have run.
Result<SuiEffects> executeSuiTransaction(const Context& ctx, GraphQLClient& client, const std::string& txBase64,
                                         const std::string& signatureBase64);

// The effects of the transaction of `digest` (Base58); empty when the
// service does not know it.
Result<std::optional<SuiEffects>> fetchSuiTransaction(const Context& ctx, GraphQLClient& client,
                                                      const std::string& digest);

}  // namespace velkor
