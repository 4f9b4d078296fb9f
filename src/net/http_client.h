// HTTPS client on libcurl: one reused handle per client (keep-alive), TLS
// verification always on, a connect time-out, an overall limit per request,
// and cancellation through the context.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/error.h"

namespace velkor {

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers{};  // name, value
  std::string body{};
  // Overall limit for this request; the context's own deadline also applies.
  std::chrono::milliseconds timeout{60000};
  // When true, a status of 400 or more is an error whose text carries the
  // method, URL, status line and response body.
  bool failOnHttpError = true;
};

struct HttpResponse {
  long status = 0;
  std::string statusLine;  // for example "HTTP/1.1 404 Not Found"
  std::string body{};
};

class HttpClient {
 public:
  struct Options {
    std::chrono::milliseconds connectTimeout{15000};
    bool keepCookies = false;  // a cookie store that lives as long as the client
    std::string userAgent = "velkor";
    // Trust anchors (a PEM file) in place of the default ones (tls_trust.h).
    std::string caFile{};
  };

  HttpClient();
  explicit HttpClient(Options options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Requests on one client are serialised (one curl handle). A context that
  // ends aborts the transfer within about 100 ms; the error is then the
  // context's own error. A request that may have reached the server without
  // an answer coming back (time-out, dropped connection, a truncated reply,
  // a gateway's 502 or 504) fails with ErrorKind::NoReply; one that surely
  // never left, or that the server answered, with a plain error.
  Result<HttpResponse> send(const Context& ctx, const HttpRequest& request);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Checks that `url` is an http or https URL libcurl can parse (no request is sent).
Result<void> validateHttpUrl(const std::string& url);

}  // namespace velkor
