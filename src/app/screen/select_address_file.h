// The action of "选择TXT": the system's open-file dialog, its answer put into
// the send panel.
#pragma once

#include "app/screen/app_window.h"
#include "app/screen/ui.h"

namespace velkor {

// Puts the chosen path into sendFileEdit and reports it.
void selectAddressFile(UI& ui, AppWindow& window);

}  // namespace velkor
