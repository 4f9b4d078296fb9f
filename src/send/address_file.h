// The recipient file of a batch send: every distinct address, in file order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace velkor {

// Only a regular file of at most 1 GiB is read: a pipe, a device or a larger
// file is refused before its first byte is read.
// Reads the file at `path` (trimmed first) and splits it at runs of tab, line
// feed, carriage return, space, comma and semicolon. Each token is trimmed;
// empty tokens and tokens starting with "#" are dropped, and a token equal
// byte for byte to an earlier one is dropped. A UTF-8 byte-order mark at the
// very start of the file is dropped; otherwise the bytes are taken as they
// are, invalid UTF-8 kept. An empty list is a success.
Result<std::vector<std::string>> loadAddressFile(std::string_view path);

// The tokens loadAddressFile keeps from a file's bytes, as views into `text`,
// in file order. Throws std::bad_alloc when memory runs out.
std::vector<std::string_view> addressFileTokens(std::string_view text);

}  // namespace velkor
