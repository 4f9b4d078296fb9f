// The batch-send panel, row 11 of the main screen.
#pragma once

#include "app/screen/ui.h"

namespace velkor {

// Chain row, endpoint, key, recipient file, amount and Sui coin, Send and Stop.
void batchSendLayout(UI& ui);

}  // namespace velkor
