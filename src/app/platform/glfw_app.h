// The window task: opens the "Velkor" window and runs the frame loop on the
// calling (main) thread until the user closes the window.
#pragma once

#include "core/error.h"

namespace velkor {

// Returns once the window is closed; an error when the window could not be
// opened or set up.
Result<> runApp();

}  // namespace velkor
