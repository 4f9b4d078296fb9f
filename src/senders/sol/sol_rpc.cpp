#include "senders/sol/sol_rpc.h"

#include <algorithm>

#include "codec/base58.h"
#include "codec/base64.h"

namespace velkor {
namespace {

using nlohmann::json;

const json finalized = {{"commitment", "finalized"}};

// The "value" member of an RPC response object ({"context":…,"value":…}).
Result<json> responseValue(const json& result, std::string_view method) {
  if (!result.is_object() || !result.contains("value")) {
    return fail(std::string(method) + " reply carries no value");
  }
  return result.at("value");
}

Result<std::uint64_t> lamportsValue(const json& value, std::string_view method) {
  if (!value.is_number_unsigned()) return fail(std::string(method) + " value is not a lamport count");
  return value.get<std::uint64_t>();
}

}  // namespace

Result<SolHash> SolRpc::latestBlockhash(const Context& ctx) {
  auto result = client_.call(ctx, "getLatestBlockhash", json::array({finalized}), timeout_);
  if (!result) return std::unexpected(result.error());
  auto value = responseValue(*result, "getLatestBlockhash");
  if (!value) return std::unexpected(value.error());
  const auto text = value->find("blockhash");
  if (!value->is_object() || text == value->end() || !text->is_string()) {
    return fail("getLatestBlockhash value carries no blockhash");
  }
  auto bytes = base58Decode(text->get_ref<const std::string&>());
  if (!bytes) return fail(wrap("getLatestBlockhash blockhash is not Base58", bytes.error()));
  if (bytes->size() != SolHash{}.size()) {
    return fail("getLatestBlockhash blockhash is " + std::to_string(bytes->size()) + " bytes, expected 32");
  }
  SolHash hash;
  std::ranges::copy(*bytes, hash.begin());
  return hash;
}

Result<std::uint64_t> SolRpc::balance(const Context& ctx, const SolPubkey& owner) {
  auto result = client_.call(ctx, "getBalance", json::array({base58Encode(owner), finalized}), timeout_);
  if (!result) return std::unexpected(result.error());
  auto value = responseValue(*result, "getBalance");
  if (!value) return std::unexpected(value.error());
  return lamportsValue(*value, "getBalance");
}

Result<std::optional<std::uint64_t>> SolRpc::feeForMessage(const Context& ctx, ByteView message) {
  auto result = client_.call(ctx, "getFeeForMessage", json::array({base64Encode(message), finalized}), timeout_);
  if (!result) return std::unexpected(result.error());
  auto value = responseValue(*result, "getFeeForMessage");
  if (!value) return std::unexpected(value.error());
  if (value->is_null()) return std::optional<std::uint64_t>{};
  auto fee = lamportsValue(*value, "getFeeForMessage");
  if (!fee) return std::unexpected(fee.error());
  return std::optional<std::uint64_t>{*fee};
}

Result<std::string> SolRpc::sendTransaction(const Context& ctx, ByteView wireTransaction) {
  const json config = {{"encoding", "base64"}, {"skipPreflight", false}};
  auto result = client_.call(ctx, "sendTransaction", json::array({base64Encode(wireTransaction), config}), timeout_);
  if (!result) return std::unexpected(result.error());
  if (!result->is_string()) return fail("sendTransaction reply is not a signature text");
  return result->get<std::string>();
}

Result<bool> SolRpc::landedWithoutError(const Context& ctx, const std::string& signature) {
  auto result = client_.call(ctx, "getSignatureStatuses", json::array({json::array({signature})}), timeout_);
  if (!result) return std::unexpected(result.error());
  const auto value = result->is_object() ? result->find("value") : result->end();
  if (!result->is_object() || value == result->end() || !value->is_array() || value->size() != 1) {
    return fail("getSignatureStatuses reply has no status list for one signature");
  }
  const json& status = (*value)[0];
  return status.is_object() && status.contains("err") && status["err"].is_null();
}

}  // namespace velkor
