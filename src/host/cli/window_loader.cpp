#include "host/cli/window_loader.h"

#include "host/modules/module.h"
#include "host/window/window_module.h"

namespace tatitati {

int PlayInWindowModule(const WindowSettings& settings, RunSetup& setup) {
#ifdef TATITATI_WINDOW_MODULE
  const std::string build_path = TATITATI_WINDOW_MODULE;
#else
  const std::string build_path;
#endif
  static const auto play = reinterpret_cast<PlayInWindowFunction>(
      LoadModuleEntry("tatitati-window.so", kWindowModuleEntry, build_path));
  return play(settings, setup);
}

}  // namespace tatitati
