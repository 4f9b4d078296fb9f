// JSON-RPC 2.0 over HTTP POST.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/context.h"
#include "core/error.h"
#include "net/http_client.h"

namespace velkor {

// What a node answered to one call: its result, or the error it answered with.
struct JsonRpcAnswer {
  nlohmann::json result;         // null when `refusal` is set
  std::optional<Error> refusal;  // the node's error reply, worded as call() words it
};

class JsonRpcClient {
 public:
  // Fails when the URL is not a usable http/https URL; sends nothing.
  static Result<std::unique_ptr<JsonRpcClient>> open(std::string url, HttpClient::Options options = {});

  // Calls `method` and returns its "result". Safe to call from several
  // threads at once. A rationing refusal (HTTP 429, or an error of code 429
  // or -32005) is waited out and the identical call sent again (HttpClient).
  // An error reply becomes an error whose text holds the node's message, code
  // and data unchanged; a reply that is not JSON-RPC (bad JSON, wrong id,
  // neither result nor error) is an error too.
  Result<nlohmann::json> call(const Context& ctx, std::string_view method, const nlohmann::json& params,
                              std::chrono::milliseconds timeout = std::chrono::seconds(60));

  // Like call(), but the node's error reply is an answer, not a failure. A
  // reply that is not JSON-RPC at all fails with ErrorKind::NoReply: the node
  // had the request and what it did with it is unknown. Transport failures
  // are those of call().
  Result<JsonRpcAnswer> ask(const Context& ctx, std::string_view method, const nlohmann::json& params,
                            std::chrono::milliseconds timeout = std::chrono::seconds(60));

  const std::string& url() const { return url_; }

 private:
  JsonRpcClient(std::string url, HttpClient::Options options);
  Result<JsonRpcAnswer> exchange(const Context& ctx, std::string_view method, const nlohmann::json& params,
                                 std::chrono::milliseconds timeout, ErrorKind malformedKind);
  std::string url_;
  std::string shownUrl_;  // scheme, host and port: what error texts name
  HttpClient http_;
  std::atomic<std::uint64_t> nextId_{1};
};

}  // namespace velkor
