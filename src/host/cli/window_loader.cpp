#include "host/cli/window_loader.h"

#include <cstdlib>

#include "host/modules/module.h"
#include "host/window/window_module.h"

namespace tatitati {

int PlayInWindowModule(const WindowSettings& settings, RunSetup& setup) {
#ifdef TATITATI_WINDOW_MODULE
  const std::string build_path = TATITATI_WINDOW_MODULE;
#else
  const std::string build_path;
#endif
  // The window takes keys, never text (SDL's text events are ignored): Xlib need not parse the
  // locale's Compose table, about a fifth of the window's start, unless the user names one. Set
  // before the module and SDL load, while this is the process's only thread.
  ::setenv("XCOMPOSEFILE", "/dev/null", 0);
  static WindowModule::Entry* const play = LoadModule<WindowModule>(build_path);
  return play(settings, setup);
}

}  // namespace tatitati
