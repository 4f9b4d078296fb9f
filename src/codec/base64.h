#pragma once

#include <string>
#include <string_view>

#include "codec/bytes.h"
#include "core/error.h"

namespace velkor {

std::string base64Encode(ByteView bytes);  // standard alphabet, padded
Result<Bytes> base64Decode(std::string_view text);

}  // namespace velkor
