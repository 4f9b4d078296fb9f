#include "senders/evm/evm_node.h"

#include "net/clip.h"
#include "senders/evm/evm_quantity.h"

namespace velkor {
namespace {

using nlohmann::json;

constexpr std::string_view chainIdFailure = "获取 EVM chainID 失败";
constexpr std::string_view receiptFailure = "查询 EVM 交易回执失败";

// A reply read as a quantity by `parse`, a failure worded with `failureText`.
template <class Parse>
auto readQuantity(const Result<json>& reply, std::string_view failureText, Parse parse) -> decltype(parse(json{})) {
  if (!reply) return std::unexpected(reply.error());
  auto value = parse(*reply);
  if (!value) return std::unexpected(wrap(failureText, value.error()));
  return value;
}

}  // namespace

Result<json> EvmNode::call(const Context& ctx, std::string_view method, const json& params,
                           std::string_view failureText) const {
  auto reply = client_.call(ctx, method, params, bound_);
  if (!reply) return std::unexpected(wrap(failureText, reply.error()));
  return reply;
}

Result<BigInt> EvmNode::chainId(const Context& ctx) const {
  auto id = readQuantity(call(ctx, "eth_chainId", json::array(), chainIdFailure), chainIdFailure, parseEvmQuantity);
  if (id && *id == 0) {
    return std::unexpected(wrap(chainIdFailure, Error("the node reports chain ID 0, which EIP-155 signing cannot use")));
  }
  return id;
}

Result<std::uint64_t> EvmNode::nonce(const Context& ctx, const std::string& address, std::string_view tag) const {
  constexpr std::string_view failure = "获取 EVM nonce 失败";
  return readQuantity(call(ctx, "eth_getTransactionCount", json::array({address, tag}), failure), failure,
                      parseEvmQuantityUint64);
}

Result<BigInt> EvmNode::balance(const Context& ctx, const std::string& address) const {
  constexpr std::string_view failure = "获取 EVM 余额失败";
  return readQuantity(call(ctx, "eth_getBalance", json::array({address, "latest"}), failure), failure,
                      parseEvmQuantity);
}

Result<BigInt> EvmNode::gasPrice(const Context& ctx, std::string_view failureText) const {
  return readQuantity(call(ctx, "eth_gasPrice", json::array(), failureText), failureText, parseEvmQuantity);
}

Result<EvmReceipt> EvmNode::receipt(const Context& ctx, const std::string& hash) const {
  auto reply = call(ctx, "eth_getTransactionReceipt", json::array({hash}), receiptFailure);
  if (!reply) return std::unexpected(reply.error());
  if (reply->is_null()) return EvmReceipt::none;
  // Since Byzantium every receipt carries its status: 1 executed, 0 reverted.
  const auto status = reply->is_object() ? reply->find("status") : reply->end();
  if (status != reply->end() && *status == "0x1") return EvmReceipt::succeeded;
  if (status != reply->end() && *status == "0x0") return EvmReceipt::reverted;
  const std::string shown = reply->dump(-1, ' ', false, json::error_handler_t::replace);
  return std::unexpected(wrap(receiptFailure, Error("receipt without a status of 0x0 or 0x1: " + clipReply(shown, 200))));
}

Result<bool> EvmNode::knows(const Context& ctx, const std::string& hash) const {
  auto reply = call(ctx, "eth_getTransactionByHash", json::array({hash}), "查询 EVM 交易失败");
  if (!reply) return std::unexpected(reply.error());
  return reply->is_object();
}

Result<JsonRpcAnswer> EvmNode::submit(const Context& ctx, const std::string& raw) const {
  return client_.ask(ctx, "eth_sendRawTransaction", json::array({raw}), bound_);
}

}  // namespace velkor
