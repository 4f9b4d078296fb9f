// The JSON-RPC requests an EVM sender makes, each read into its value and
// each failure worded as the sender reports it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/context.h"
#include "core/error.h"
#include "net/json_rpc.h"
#include "send/amount.h"

namespace velkor {

// What a transaction's receipt says.
enum class EvmReceipt { none, succeeded, reverted };

// A view of one client with one bound on each request; cheap to copy.
class EvmNode {
 public:
  EvmNode(JsonRpcClient& client, std::chrono::milliseconds bound) : client_(client), bound_(bound) {}

  // eth_chainId; a node that reports 0 is refused, as EIP-155 cannot sign for it.
  Result<BigInt> chainId(const Context& ctx) const;
  // eth_getTransactionCount at "pending" or "latest".
  Result<std::uint64_t> nonce(const Context& ctx, const std::string& address, std::string_view tag) const;
  // eth_getBalance at "latest".
  Result<BigInt> balance(const Context& ctx, const std::string& address) const;
  // eth_gasPrice, a failure worded with `failureText`.
  Result<BigInt> gasPrice(const Context& ctx, std::string_view failureText) const;
  // eth_getTransactionReceipt: none while the transaction is not in a block.
  Result<EvmReceipt> receipt(const Context& ctx, const std::string& hash) const;
  // eth_getTransactionByHash: whether the node holds the transaction, in its pool or in a block.
  Result<bool> knows(const Context& ctx, const std::string& hash) const;
  // eth_sendRawTransaction of "0x…" bytes: the node's answer, or no answer.
  Result<JsonRpcAnswer> submit(const Context& ctx, const std::string& raw) const;

 private:
  Result<nlohmann::json> call(const Context& ctx, std::string_view method, const nlohmann::json& params,
                              std::string_view failureText) const;

  JsonRpcClient& client_;
  std::chrono::milliseconds bound_;
};

}  // namespace velkor
