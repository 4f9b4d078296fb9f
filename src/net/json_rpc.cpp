#include "net/json_rpc.h"

#include "net/clip.h"
#include "net/endpoint_display.h"

namespace velkor {
namespace {

using nlohmann::json;

constexpr std::size_t maxBodyInError = 200;

std::string dumpJson(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The node's own words first, so that whoever classifies the error finds them unchanged.
Error nodeError(const json& error) {
  std::string text;
  if (error.is_object()) {
    const auto message = error.find("message");
    if (message != error.end()) text = message->is_string() ? message->get<std::string>() : dumpJson(*message);
    const auto code = error.find("code");
    if (code != error.end()) text += (text.empty() ? "(code " : " (code ") + dumpJson(*code) + ")";
    const auto data = error.find("data");
    if (data != error.end() && !data->is_null()) text += " data: " + dumpJson(*data);
    if (text.empty()) text = dumpJson(error);
  } else {
    text = dumpJson(error);
  }
  return Error(std::move(text));
}

// Providers refuse a call for rationing with an error of code 429 or -32005
// (EIP-1474's "limit exceeded"), under HTTP 200 as often as under 429.
bool isRationingRefusal(const HttpResponse& response) {
  if (response.body.find("\"error\"") == std::string::npos) return false;  // most replies: no parse needed
  const json reply = json::parse(response.body, nullptr, false);
  const auto error = reply.is_object() ? reply.find("error") : reply.end();
  if (error == reply.end() || !error->is_object()) return false;
  const auto code = error->find("code");
  return code != error->end() && code->is_number_integer() &&
         (code->get<std::int64_t>() == 429 || code->get<std::int64_t>() == -32005);
}

}  // namespace

JsonRpcClient::JsonRpcClient(std::string url, HttpClient::Options options)
    : url_(std::move(url)), shownUrl_(endpointDisplay(url_)), http_(std::move(options)) {}

Result<std::unique_ptr<JsonRpcClient>> JsonRpcClient::open(std::string url, HttpClient::Options options) {
  if (auto ok = validateHttpUrl(url); !ok) return std::unexpected(ok.error());
  return std::unique_ptr<JsonRpcClient>(new JsonRpcClient(std::move(url), std::move(options)));
}

Result<json> JsonRpcClient::call(const Context& ctx, std::string_view method, const json& params,
                                 std::chrono::milliseconds timeout) {
  auto answer = exchange(ctx, method, params, timeout, ErrorKind::Plain);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (answer->refusal) return std::unexpected(std::move(*answer->refusal));
  return std::move(answer->result);
}

Result<JsonRpcAnswer> JsonRpcClient::ask(const Context& ctx, std::string_view method, const json& params,
                                         std::chrono::milliseconds timeout) {
  return exchange(ctx, method, params, timeout, ErrorKind::NoReply);
}

Result<JsonRpcAnswer> JsonRpcClient::exchange(const Context& ctx, std::string_view method, const json& params,
                                              std::chrono::milliseconds timeout, ErrorKind malformedKind) {
  const std::uint64_t id = nextId_.fetch_add(1, std::memory_order_relaxed);
  HttpRequest request;
  request.method = "POST";
  request.url = url_;
  request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  request.timeout = timeout;
  request.isRationingRefusal = isRationingRefusal;
  try {
    request.body = dumpJson(json{{"jsonrpc", "2.0"},
                                 {"id", id},
                                 {"method", std::string(method)},
                                 {"params", params.is_null() ? json::array() : params}});
  } catch (const std::exception& e) {
    return fail("cannot encode JSON-RPC request " + std::string(method) + ": " + e.what());
  }

  auto response = http_.send(ctx, request);
  if (!response) return std::unexpected(response.error());

  const std::string& body = response->body;
  auto malformed = [&](const std::string& reason) {
    return std::unexpected(Error(
        "malformed JSON-RPC reply to " + std::string(method) + " from " + shownUrl_ + ": " + reason, malformedKind));
  };
  const json reply = json::parse(body, nullptr, false);
  if (reply.is_discarded()) return malformed("not JSON: " + clipReply(body, maxBodyInError));
  if (!reply.is_object()) return malformed("not a JSON object: " + clipReply(body, maxBodyInError));
  const auto replyId = reply.find("id");
  if (replyId == reply.end() || !replyId->is_number_unsigned() || replyId->get<std::uint64_t>() != id) {
    const std::string got = replyId == reply.end() ? "none" : dumpJson(*replyId);
    return malformed("id " + std::to_string(id) + " expected, got " + got);
  }
  if (const auto error = reply.find("error"); error != reply.end() && !error->is_null()) {
    return JsonRpcAnswer{json(), nodeError(*error)};
  }
  const auto result = reply.find("result");
  if (result == reply.end()) return malformed("neither result nor error");
  return JsonRpcAnswer{*result, std::nullopt};
}

}  // namespace velkor
