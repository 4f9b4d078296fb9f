#include "batch/endpoint.h"

#include <algorithm>
#include <array>

#include "core/text.h"
#include "net/url_parts.h"

namespace velkor {
namespace {

bool isLoopbackHost(std::string_view host) {
  constexpr std::array<std::string_view, 3> loopback = {"127.0.0.1", "[::1]", "localhost"};
  return std::ranges::find(loopback, host) != loopback.end();
}

// `url` with its path ending in "/v1" (trailing slashes dropped first); a
// query or fragment stays after it. Neither '?' nor '#' can stand before the
// path of a URL libcurl has parsed, so the first of them ends the path.
std::string withAptosBasePath(const std::string& url) {
  const std::size_t pathEnd = std::min(url.find_first_of("?#"), url.size());
  std::string_view base = std::string_view(url).substr(0, pathEnd);
  while (base.ends_with('/')) base.remove_suffix(1);
  if (base.ends_with("/v1")) return url;
  return std::string(base) + "/v1" + url.substr(pathEnd);
}

}  // namespace

Result<std::string> resolveEndpoint(Chain chain, std::string_view typed) {
  const std::string endpoint(trimSpace(typed));
  if (endpoint.empty()) {
    std::string builtIn = DefaultRPCURL(chain);
    if (builtIn.empty()) return fail("没有可用的默认 RPC 地址");
    return builtIn;
  }
  const auto parts = urlParts(endpoint);
  const bool allowed = parts && (parts->scheme == "https" || (parts->scheme == "http" && isLoopbackHost(parts->host)));
  if (!allowed) return fail(std::string(endpointRefused));
  return chain == ChainAptos ? withAptosBasePath(endpoint) : endpoint;
}

}  // namespace velkor
