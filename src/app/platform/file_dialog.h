// The recipient-file chooser: the system's open-file dialog.
#pragma once

#include <string>

#include "core/error.h"

namespace velkor {

// The chosen path (trimmed); an empty path when the user cancelled.
Result<std::string> chooseAddressFile();

}  // namespace velkor
