// The recipient list both the preflight and the run start from.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"

namespace velkor {

// The distinct addresses of the file, in file order; an empty list is an error
// here ("接收地址文件没有有效地址"), since there is nothing to send.
Result<std::vector<std::string>> loadRecipients(const std::string& path);

}  // namespace velkor
