#include "host/window/window_module.h"
#include "host/window/window_play.h"

// The entry of the window module: SDL and the libraries it brings (the display server's
// client, the GL driver, the sound and message-bus libraries) take milliseconds to load, so
// they live in a module of their own that the program opens only when it shows a window.
extern "C" [[gnu::visibility("default")]] int tatitati_play_in_window(
    const tatitati::WindowSettings& settings, tatitati::RunSetup& setup) {
  return tatitati::PlayInWindow(settings, setup);
}
