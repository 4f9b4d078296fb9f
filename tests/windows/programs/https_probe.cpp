// velkor_https_probe [--no-verify | --ca-file <pem>] <url>
// One JSON-RPC eth_chainId through the program's own HTTP client with its
// default options (certificate verification on: Schannel and the system's
// store on Windows, the host's CA bundle under Wine). Prints "ok <result>"
// with status 0, or "error <message>" with status 1.
// --ca-file trusts only that PEM file (the client's caFile option); curl then
// checks the peer's chain itself, through the system's crypt32.
// --no-verify sends the same request through bare libcurl with verification
// off: it shows the TLS handshake itself works, so a refusal is the
// verification's.
#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/context.h"
#include "net/json_rpc.h"

namespace {

constexpr const char* request = R"({"jsonrpc":"2.0","id":1,"method":"eth_chainId","params":[]})";

int report(bool ok, const std::string& text) {
  std::printf("%s %s\n", ok ? "ok" : "error", text.c_str());
  return ok ? 0 : 1;
}

std::size_t append(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

int unverified(const std::string& url) {
  CURL* h = curl_easy_init();
  if (h == nullptr) return report(false, "curl_easy_init failed");
  std::string body;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, request);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  const CURLcode rc = curl_easy_perform(h);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  if (rc != CURLE_OK) return report(false, curl_easy_strerror(rc));
  return report(true, nlohmann::json::parse(body, nullptr, false).value("result", body));
}

int verified(const std::string& url, const std::string& caFile) {
  velkor::HttpClient::Options options;
  options.caFile = caFile;
  auto client = velkor::JsonRpcClient::open(url, options);
  if (!client) return report(false, client.error().message());
  auto result = (*client)->call(velkor::Context::background(), "eth_chainId", nlohmann::json::array());
  if (!result) return report(false, result.error().message());
  return report(true, result->is_string() ? result->get<std::string>() : result->dump());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--no-verify") return unverified(argv[2]);
  if (argc == 4 && std::string_view(argv[1]) == "--ca-file") return verified(argv[3], argv[2]);
  if (argc == 2) return verified(argv[1], "");
  std::fprintf(stderr, "usage: velkor_https_probe [--no-verify | --ca-file <pem>] <url>\n");
  return 2;
}
