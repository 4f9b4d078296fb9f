// The Send and Stop buttons: one background task per send that runs the
// preflight and then the run, streaming its lines into the log.
#pragma once

#include "app/screen/app_window.h"
#include "app/screen/ui.h"
#include "batch/sender_factory.h"

namespace velkor {

// `makeSender` empty: the chain's real sender from the factory.
void doBatchSend(UI& ui, AppWindow& window, const SenderMaker& makeSender = {});
void doStopSend(UI& ui, AppWindow& window);

}  // namespace velkor
