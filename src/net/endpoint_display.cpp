#include "net/endpoint_display.h"

#include "net/url_parts.h"

namespace velkor {

std::string endpointDisplay(std::string_view url) {
  const auto parts = urlParts(url);
  if (!parts) return "(invalid URL)";
  return parts->scheme + "://" + parts->host + (parts->port.empty() ? "" : ":" + parts->port);
}

}  // namespace velkor
