// A client of the Aptos node REST API (base URL ending in "/v1"): ledger
// information, accounts, the balance view, simulation, submission and the
// two transaction look-ups. Every request carries X-Aptos-Client, has a
// 60-second limit and shares one cookie store for the client's life.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "codec/bytes.h"
#include "core/context.h"
#include "core/error.h"
#include "net/http_client.h"
#include "send/amount.h"
#include "senders/aptos/aptos_address.h"

namespace velkor {

// The gas figures and the outcome of one simulated transaction.
struct AptosSimulatedGas {
  std::uint64_t gasUsed = 0;
  std::uint64_t gasUnitPrice = 0;
  std::uint64_t maxGasAmount = 0;
  bool success = false;
  std::string vmStatus;
};

// What a transaction look-up tells: a committed transaction has the type
// "user_transaction" and carries its outcome; the type is empty when the node
// does not know the hash at all.
struct AptosTransactionStatus {
  std::string type;
  bool success = false;
  std::string vmStatus;

  bool committed() const { return type == "user_transaction"; }
};

class AptosRestClient {
 public:
  // Checks the URL ("failed to parse RPC url ..."), then reads the chain id
  // once; a failure of that read is left for the first chainId() call.
  // `requestLimit` bounds each request (tests shorten it).
  static Result<std::unique_ptr<AptosRestClient>> connect(
      const std::string& baseUrl, std::chrono::milliseconds requestLimit = std::chrono::seconds(60));

  // The kept chain id, or the ledger information read now (and kept).
  Result<std::uint8_t> chainId();
  Result<std::uint64_t> sequenceNumber(const AptosAddress& account);
  // Octas of 0x1::coin::balance<AptosCoin>, read through the view function.
  Result<BigInt> balance(const AptosAddress& owner);
  // Simulates with estimated gas unit price and maximum gas amount.
  Result<std::vector<AptosSimulatedGas>> simulate(ByteView signedTransaction);
  // Returns the "hash" the node reports for the submitted transaction.
  Result<std::string> submit(ByteView signedTransaction);
  // wait_by_hash: the node may hold the request for a while. `ctx` bounds it.
  Result<AptosTransactionStatus> waitByHash(const Context& ctx, const std::string& hash);
  // by_hash; `ctx` bounds the request. The node's transaction_not_found is
  // an answer (an empty type), not an error.
  Result<AptosTransactionStatus> byHash(const Context& ctx, const std::string& hash);
  // The ledger's time in whole seconds (from the ledger information), the
  // clock a transaction's expiration is judged by.
  Result<std::uint64_t> ledgerSeconds(const Context& ctx);

  AptosRestClient(const AptosRestClient&) = delete;
  AptosRestClient& operator=(const AptosRestClient&) = delete;

 private:
  AptosRestClient(std::string baseUrl, std::chrono::milliseconds requestLimit);

  std::string url(const std::string& path) const;
  Result<nlohmann::json> get(const Context& ctx, const std::string& path);
  Result<nlohmann::json> post(const std::string& path, const std::string& contentType, ByteView body);
  Result<nlohmann::json> exchange(const Context& ctx, HttpRequest request);
  Result<std::uint8_t> readChainId();

  std::string baseUrl_;
  std::chrono::milliseconds requestLimit_;
  HttpClient http_;
  std::mutex chainIdMutex_;
  std::optional<std::uint8_t> chainId_;
};

}  // namespace velkor
