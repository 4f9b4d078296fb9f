// GraphQL over HTTP POST: {"query", "variables"} in, "data" out.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/context.h"
#include "core/error.h"
#include "net/http_client.h"

namespace velkor {

class GraphQLClient {
 public:
  // Fails when the URL is not a usable http/https URL; sends nothing.
  static Result<std::unique_ptr<GraphQLClient>> open(std::string url, HttpClient::Options options = {});

  // Runs one document and returns its "data" object; safe to call from
  // several threads at once (HttpClient). A reply with an "errors"
  // array becomes an error whose text is the service's messages, unchanged,
  // joined by "; "; a reply that is not GraphQL (bad JSON, no data) is an error too.
  // Errors that leave open whether the request took effect carry
  // ErrorKind::NoReply: the transport's own (http_client.h), a reply that is
  // not GraphQL, and errors the service marks as its own failure or time-out
  // (codes INTERNAL_SERVER_ERROR, REQUEST_TIMEOUT). Others are plain: the
  // service refused the request as given.
  Result<nlohmann::json> query(const Context& ctx, std::string_view document, const nlohmann::json& variables,
                               std::chrono::milliseconds timeout = std::chrono::seconds(60));

  const std::string& url() const { return url_; }

 private:
  GraphQLClient(std::string url, HttpClient::Options options);
  std::string url_;
  HttpClient http_;
};

}  // namespace velkor
