#pragma once

#include "host/window/window.h"
#include "run/intro_run.h"

namespace tatitati {

// The one function the window module (tatitati-window.so) exports, by this name: PlayInWindow.
inline constexpr const char* kWindowModuleEntry = "tatitati_play_in_window";
using PlayInWindowFunction = int (*)(const WindowSettings& settings, RunSetup& setup);

}  // namespace tatitati
