// Which send errors end a batch run.
#pragma once

#include <string>

#include "core/error.h"
#include "send/chain.h"

namespace velkor {

// A fatal send error: its kind is ErrorKind::FatalSend.
Error newFatalSendError(std::string message);
bool isFatalSendError(const Error& err);
// Rewrites the chain-independent patterns of a send error (insufficient funds,
// ...) into a fatal error; other errors come back unchanged.
Error normalizeSendError(Chain chain, const Error& err);

}  // namespace velkor
