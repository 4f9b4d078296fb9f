// The Sui GraphQL reads and the execution the sender needs, with their
// replies checked and turned into plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/context.h"
#include "core/error.h"
#include "net/graphql_client.h"
#include "senders/sui/sui_transaction.h"

namespace velkor {

// The named coin's current reference, after checking that it is a
// Coin<0x2::sui::SUI> owned by `owner`, and the reference gas price.
struct SuiGasInputs {
  SuiObjectRef coin;
  std::uint64_t gasPrice = 0;
};
Result<SuiGasInputs> fetchSuiGasInputs(const Context& ctx, GraphQLClient& client, const std::string& objectID,
                                       const SuiAddress& owner);

// The named coin's balance in MIST, after the same checks as above.
Result<std::uint64_t> fetchSuiCoinBalance(const Context& ctx, GraphQLClient& client, const std::string& objectID,
                                          const SuiAddress& owner);

// The address's total balance of 0x2::sui::SUI as the service writes it
// (decimal text in MIST); empty when the reply has none.
Result<std::string> fetchSuiTotalBalance(const Context& ctx, GraphQLClient& client, const SuiAddress& owner);

// What an executed transaction left behind. A rejected request is an error.
struct SuiExecution {
  std::string digest;
  bool success = false;
  std::string errorMessage;               // the service's text when !success
  std::optional<SuiObjectRef> gasObject;  // the gas coin's new reference
};
Result<SuiExecution> executeSuiTransaction(const Context& ctx, GraphQLClient& client, const std::string& txBase64,
                                           const std::string& signatureBase64);

// Whether the service knows the transaction of `digest` (Base58) as executed
// with status SUCCESS.
Result<bool> suiTransactionSucceeded(const Context& ctx, GraphQLClient& client, const std::string& digest);

}  // namespace velkor
