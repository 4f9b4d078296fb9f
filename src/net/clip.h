// Bounds how much of a peer's reply goes into an error text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velkor {

// `text` cut to at most `limit` bytes on a UTF-8 character boundary, with a
// marker when something was cut.
std::string clipReply(std::string_view text, std::size_t limit);

}  // namespace velkor
