#include "host/window/sdl_video.h"

#include <SDL.h>
#include <fmt/format.h>

#include <cstring>
#include <string>

#include "host/common/host_error.h"

#if defined(__SANITIZE_ADDRESS__)
#define TATITATI_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TATITATI_LEAK_CHECKS 1
#endif
#endif
#ifdef TATITATI_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace tatitati {
namespace {

[[noreturn]] void NoDisplay(const std::string& why) {
  throw HostError(fmt::format(
      "no display to open a window on ({}); play without one with --headless, or render the "
      "intro to a file with --record FILE",
      why));
}

}  // namespace

#ifdef TATITATI_LEAK_CHECKS
ForeignAllocations::ForeignAllocations() {
  __lsan_disable();
}
ForeignAllocations::~ForeignAllocations() {
  __lsan_enable();
}
#else
ForeignAllocations::ForeignAllocations() = default;  // user-provided, as a const object needs
// Not trivial in a sanitized build, so declared as one for both.
ForeignAllocations::~ForeignAllocations() {}  // NOLINT(performance-trivially-destructible)
#endif

SdlVideo::SdlVideo() {
  const ForeignAllocations foreign;
  const bool named = SDL_getenv("SDL_VIDEODRIVER") != nullptr;
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const bool has_x11 = x11 && *x11, has_wayland = wayland && *wayland;
  if (!named) {
    // Nothing to show a window on: say so before SDL's drivers probe and print their own
    // complaints.
    if (!has_x11 && !has_wayland) NoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
    // Only X: Wayland's library is not asked (it warns on standard error when it finds no
    // session).
    if (!has_wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const std::string why = SDL_GetError();
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    if (!named && !has_wayland)
      NoDisplay(fmt::format("cannot reach the X server at DISPLAY={}: {}", x11, why));
    NoDisplay(why);
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!named && driver &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    NoDisplay(fmt::format("SDL found only its '{}' video driver", driver));
  }
}

SdlVideo::~SdlVideo() {
  const ForeignAllocations foreign;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlFail(const char* what) {
  throw HostError(fmt::format("cannot {}: {}", what, SDL_GetError()));
}

void SdlDelete::operator()(SDL_Window* w) const {
  SDL_DestroyWindow(w);
}
void SdlDelete::operator()(SDL_Renderer* r) const {
  SDL_DestroyRenderer(r);
}
void SdlDelete::operator()(SDL_Texture* t) const {
  SDL_DestroyTexture(t);
}

}  // namespace tatitati
