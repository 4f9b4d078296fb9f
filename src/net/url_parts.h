// A URL read by libcurl's own parser: the client connects wherever that
// reading says, so whatever judges or names a destination reads it the same
// way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velkor {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 address in brackets
  std::string port;    // empty when the URL names none
};

// The parts of `url`, whatever its scheme; none when libcurl cannot parse it
// or it names no host.
std::optional<UrlParts> urlParts(std::string_view url);

}  // namespace velkor
