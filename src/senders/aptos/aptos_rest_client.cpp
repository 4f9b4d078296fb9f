#include "senders/aptos/aptos_rest_client.h"

#include <charconv>
#include <cctype>
#include <exception>

#include "net/endpoint_display.h"
#include "senders/aptos/aptos_transaction.h"

namespace velkor {
namespace {

constexpr const char* clientHeader = "X-Aptos-Client";
constexpr const char* clientName = "velkor/1.0";
constexpr const char* signedTransactionType = "application/x.aptos.signed_transaction+bcs";
constexpr const char* viewFunctionType = "application/x.aptos.view_function+bcs";

using json = nlohmann::json;

Result<std::uint64_t> decimalU64(const std::string& text) {
  std::uint64_t v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc{} || p != end) return fail("\"" + text + "\" is not an unsigned 64-bit decimal");
  return v;
}

Result<std::uint64_t> u64Field(const json& obj, const char* name) {
  if (!obj.is_object()) return fail("response is not a JSON object");
  auto it = obj.find(name);
  if (it == obj.end() || !it->is_string()) return fail(std::string("response has no text field \"") + name + "\"");
  auto v = decimalU64(it->get<std::string>());
  if (!v) return fail(std::string("field \"") + name + "\": " + v.error().message());
  return v;
}

Result<AptosTransactionStatus> transactionStatus(const json& obj) {
  if (!obj.is_object() || !obj.contains("type") || !obj["type"].is_string()) {
    return fail("response has no transaction type");
  }
  AptosTransactionStatus s;
  s.type = obj["type"].get<std::string>();
  if (s.type == "pending_transaction") return s;
  if (!s.committed()) return fail("a look-up by the hash of a signed transaction answered a " + s.type);
  if (!obj.contains("success") || !obj["success"].is_boolean()) return fail("committed transaction has no \"success\"");
  s.success = obj["success"].get<bool>();
  if (obj.contains("vm_status") && obj["vm_status"].is_string()) s.vmStatus = obj["vm_status"].get<std::string>();
  return s;
}

// A reply's JSON as it may appear in an error text: ASCII, at most 1000 characters.
std::string shown(const json& value) {
  std::string text = value.dump(-1, ' ', true);
  if (text.size() > 1000) text = text.substr(0, 1000) + "...";
  return text;
}

bool isTransactionHash(const std::string& h) {
  if (h.size() != 66 || !h.starts_with("0x")) return false;
  for (std::size_t i = 2; i < h.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(h[i]))) return false;
  }
  return true;
}

HttpClient::Options clientOptions() {
  HttpClient::Options o;
  o.keepCookies = true;
  return o;
}

}  // namespace

AptosRestClient::AptosRestClient(std::string baseUrl, std::chrono::milliseconds requestLimit)
    : baseUrl_(std::move(baseUrl)), requestLimit_(requestLimit), http_(clientOptions()) {}

Result<std::unique_ptr<AptosRestClient>> AptosRestClient::connect(const std::string& baseUrl,
                                                                  std::chrono::milliseconds requestLimit) {
  if (auto ok = validateHttpUrl(baseUrl); !ok) {
    return fail(wrap("failed to parse RPC url", ok.error()));
  }
  return std::unique_ptr<AptosRestClient>(new AptosRestClient(baseUrl, requestLimit));
}

std::string AptosRestClient::url(const std::string& path) const {
  if (path.empty()) return baseUrl_;
  return baseUrl_.ends_with('/') ? baseUrl_ + path : baseUrl_ + "/" + path;
}

Result<json> AptosRestClient::exchange(const Context& ctx, HttpRequest request, ErrorKind unusableReply) {
  request.headers.emplace_back(clientHeader, clientName);
  request.headers.emplace_back("Accept", "application/json");
  request.timeout = requestLimit_;
  auto response = http_.send(ctx, request);
  if (!response) return std::unexpected(response.error());
  try {
    return json::parse(response->body);
  } catch (const std::exception& e) {
    return fail(Error("undecodable response to " + request.method + " " + endpointDisplay(request.url) + ": " + e.what(), unusableReply));
  }
}

Result<json> AptosRestClient::get(const Context& ctx, const std::string& path) {
  return exchange(ctx, HttpRequest{.method = "GET", .url = url(path)});
}

Result<json> AptosRestClient::post(const Context& ctx, const std::string& path, const std::string& contentType,
                                   ByteView body, ErrorKind unusableReply) {
  return exchange(ctx,
                  HttpRequest{.method = "POST",
                              .url = url(path),
                              .headers = {{"Content-Type", contentType}},
                              .body = std::string(body.begin(), body.end())},
                  unusableReply);
}

Result<AptosLedgerInfo> AptosRestClient::ledgerInfo(const Context& ctx) {
  auto info = get(ctx, "");
  if (!info) return fail(wrap("get node info api err", info.error()));
  const auto it = info->is_object() ? info->find("chain_id") : info->end();
  if (!info->is_object() || it == info->end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > 255) {
    return fail(wrap("get node info api err", Error("ledger information has no chain_id from 0 to 255")));
  }
  auto micros = u64Field(*info, "ledger_timestamp");
  if (!micros) return fail(wrap("get node info api err", micros.error()));
  return AptosLedgerInfo{static_cast<std::uint8_t>(it->get<std::uint64_t>()), *micros / 1'000'000};
}

Result<std::uint64_t> AptosRestClient::sequenceNumber(const Context& ctx, const AptosAddress& account) {
  auto body = get(ctx, "accounts/" + aptosAddressLong(account));
  if (!body) return fail(wrap("get account info api err", body.error()));
  auto seq = u64Field(*body, "sequence_number");
  if (!seq) return fail(wrap("get account info api err", seq.error()));
  return seq;
}

Result<BigInt> AptosRestClient::balance(const Context& ctx, const AptosAddress& owner) {
  auto body = post(ctx, "view", viewFunctionType, balanceViewRequest(owner));
  if (!body) return fail(wrap("view function api err", body.error()));
  if (!body->is_array() || body->empty()) {
    return fail(wrap("view function api err", Error("expected a non-empty JSON array, got " + shown(*body))));
  }
  const json& first = (*body)[0];
  if (!first.is_string()) return fail("account balance err: could not convert account bytes");
  const std::string text = first.get<std::string>();
  auto units = parseDecimalDigits(text);
  if (!units) return fail("account balance err: \"" + text + "\" is not a decimal amount");
  return units;
}

Result<std::vector<AptosSimulatedGas>> AptosRestClient::simulate(const Context& ctx, ByteView signedTransaction) {
  auto body = post(ctx, "transactions/simulate?estimate_gas_unit_price=true&estimate_max_gas_amount=true",
                   signedTransactionType, signedTransaction);
  if (!body) return fail(wrap("simulate transaction api err", body.error()));
  if (!body->is_array()) {
    return fail(wrap("simulate transaction api err", Error("expected a JSON array, got " + shown(*body))));
  }
  std::vector<AptosSimulatedGas> out;
  for (const json& txn : *body) {
    AptosSimulatedGas gas;
    for (auto [field, name] : {std::pair{&gas.gasUsed, "gas_used"}, std::pair{&gas.gasUnitPrice, "gas_unit_price"},
                               std::pair{&gas.maxGasAmount, "max_gas_amount"}}) {
      auto v = u64Field(txn, name);
      if (!v) return fail(wrap("simulate transaction api err", v.error()));
      *field = *v;
    }
    if (!txn.contains("success") || !txn["success"].is_boolean()) {
      return fail(wrap("simulate transaction api err", Error("simulated transaction has no \"success\"")));
    }
    gas.success = txn["success"].get<bool>();
    if (txn.contains("vm_status") && txn["vm_status"].is_string()) gas.vmStatus = txn["vm_status"].get<std::string>();
    out.push_back(gas);
  }
  return out;
}

Result<std::string> AptosRestClient::submit(const Context& ctx, ByteView signedTransaction) {
  // The node accepted what it answers with a success status: a reply that
  // cannot be read then leaves the outcome open, like no reply at all.
  auto body = post(ctx, "transactions", signedTransactionType, signedTransaction, ErrorKind::NoReply);
  if (!body) return fail(wrap("submit transaction api err", body.error()));
  if (!body->is_object() || !body->contains("hash") || !(*body)["hash"].is_string() ||
      !isTransactionHash((*body)["hash"].get<std::string>())) {
    return fail(wrap("submit transaction api err",
                     Error("response has no transaction hash: " + shown(*body), ErrorKind::NoReply)));
  }
  return (*body)["hash"].get<std::string>();
}

Result<AptosTransactionStatus> AptosRestClient::byHash(const Context& ctx, const std::string& hash) {
  auto body = get(ctx, "transactions/by_hash/" + hash);
  if (!body && body.error().message().contains("transaction_not_found")) return AptosTransactionStatus{};
  if (!body) return fail(wrap("get transaction api err", body.error()));
  return transactionStatus(*body);
}

}  // namespace velkor
