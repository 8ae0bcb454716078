#pragma once

#include "host/window/window.h"
#include "run/intro_run.h"

namespace tatitati {

// PlayInWindow, from the window module, opened the first time it is called. Throws HostError
// when the module cannot be found.
int PlayInWindowModule(const WindowSettings& settings, RunSetup& setup);

}  // namespace tatitati
