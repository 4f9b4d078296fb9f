// The Send and Stop buttons: the preflight on the UI thread, then one
// background task that streams the run's progress into the log.
#pragma once

#include "app/app_window.h"
#include "app/ui.h"
#include "batch/sender_factory.h"

namespace velkor {

// `makeSender` empty: the chain's real sender from the factory.
void doBatchSend(UI& ui, AppWindow& window, const SenderMaker& makeSender = {});
void doStopSend(UI& ui, AppWindow& window);

}  // namespace velkor
