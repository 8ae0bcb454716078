#pragma once

#include "host/window/window.h"
#include "run/intro_run.h"

namespace tatitati {

// The window module, opened by PlayInWindowModule (LoadModule), and its one entry by this
// name: PlayInWindow.
struct WindowModule {
  static constexpr const char* kFile = "tatitati-window.so";
  static constexpr const char* kEntry = "tatitati_play_in_window";
  using Entry = int(const WindowSettings& settings, RunSetup& setup);
};

}  // namespace tatitati

// The entry, defined by the module alone (host/window/module.cpp).
extern "C" [[gnu::visibility("default")]] tatitati::WindowModule::Entry tatitati_play_in_window;
