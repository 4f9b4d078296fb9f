// The Solana node requests the sender makes, with their replies checked.
// Every request reads at commitment "finalized".
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "codec/bytes.h"
#include "core/context.h"
#include "core/error.h"
#include "net/json_rpc.h"
#include "senders/sol/sol_message.h"

namespace velkor {

class SolRpc {
 public:
  // Each request is also bounded by `timeout`, whatever the context allows.
  SolRpc(JsonRpcClient& client, std::chrono::milliseconds timeout) : client_(client), timeout_(timeout) {}

  Result<SolHash> latestBlockhash(const Context& ctx);
  Result<std::uint64_t> balance(const Context& ctx, const SolPubkey& owner);
  // The fee the node charges for `message`; empty when the node cannot price it.
  Result<std::optional<std::uint64_t>> feeForMessage(const Context& ctx, ByteView message);
  // Submits with the node's own preflight simulation; returns the node's signature text.
  Result<std::string> sendTransaction(const Context& ctx, ByteView wireTransaction);
  // Whether the node knows the transaction of `signature` (Base58) as landed
  // without an error, at any commitment.
  Result<bool> landedWithoutError(const Context& ctx, const std::string& signature);

 private:
  JsonRpcClient& client_;
  std::chrono::milliseconds timeout_;
};

}  // namespace velkor
