// The recipient-file chooser: the system's open-file dialog.
#pragma once

#include <string>

#include "app/app_window.h"
#include "app/ui.h"
#include "core/error.h"

namespace velkor {

// The chosen path (trimmed); an empty path when the user cancelled.
Result<std::string> chooseAddressFile();

// The action of "选择TXT": puts the chosen path into sendFileEdit and reports it.
void selectAddressFile(UI& ui, AppWindow& window);

}  // namespace velkor
