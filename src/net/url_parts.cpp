#include "net/url_parts.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace velkor {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// One part of a parsed URL; empty when the URL has none.
std::string part(CURLU* u, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(u, which, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string value(text);
  curl_free(text);
  return value;
}

}  // namespace

std::optional<UrlParts> urlParts(std::string_view url) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  UrlParts parts{.scheme = part(u.get(), CURLUPART_SCHEME),
                 .host = part(u.get(), CURLUPART_HOST),
                 .port = part(u.get(), CURLUPART_PORT)};
  if (parts.scheme.empty() || parts.host.empty()) return std::nullopt;
  std::ranges::transform(parts.host, parts.host.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return parts;
}

}  // namespace velkor
