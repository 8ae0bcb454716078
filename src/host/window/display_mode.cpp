// --refresh: fullscreen in a mode of the display's own at a multiple of the VGA's rate, at the
// desktop's size, where the display lists one; the desktop's mode is put back when fullscreen
// ends (SDL puts it back as the window leaves fullscreen or closes, which every way out of the
// program does, the signals it catches too).

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "host/window/window.h"
#include "run/cadence.h"
#include "run/program.h"

namespace tatitati {
namespace {

// Whether a mode's rate (SDL's whole hertz: 70 for 70.086) is the one asked: `asked` hertz, a
// multiple of the VGA's rate, or (0, auto) any multiple.
bool RateFits(int hz, int asked) {
  const std::optional<int> times = VgaMultiple(hz);
  if (!times) return false;
  return asked == 0 || *times == VgaMultiple(asked).value_or(0);
}

}  // namespace

bool Window::EnterRefreshMode() {
  // Where the display cannot, that is said once.
  const bool say = !told_refresh_;
  told_refresh_ = true;
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_.get()));
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(display, &desktop) != 0) return false;
  const std::string asked =
      *refresh_hz_ == 0 ? std::string("a multiple of 70 Hz") : fmt::format("{} Hz", *refresh_hz_);
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "wayland") == 0) {
    if (say)
      Say(
          fmt::format("--refresh: the display's mode cannot be switched under Wayland; playing at "
                      "its {} Hz",
                      desktop.refresh_rate));
    return false;
  }
  // At the desktop's size, the rate that fits nearest the desktop's (the higher of two as near).
  std::optional<SDL_DisplayMode> best;
  for (int i = 0, n = SDL_GetNumDisplayModes(display); i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
    if (m.w != desktop.w || m.h != desktop.h || !RateFits(m.refresh_rate, *refresh_hz_)) continue;
    const int distance = std::abs(m.refresh_rate - desktop.refresh_rate);
    const int best_distance = best ? std::abs(best->refresh_rate - desktop.refresh_rate) : 0;
    if (!best || distance < best_distance ||
        (distance == best_distance && m.refresh_rate > best->refresh_rate))
      best = m;
  }
  if (!best) {
    if (say)
      Say(fmt::format("--refresh: the display lists no {} mode at {} x {}; playing at its {} Hz",
                      asked, desktop.w, desktop.h, desktop.refresh_rate));
    return false;
  }
  if (SDL_SetWindowDisplayMode(window_.get(), &*best) != 0 ||
      SDL_SetWindowFullscreen(window_.get(), SDL_WINDOW_FULLSCREEN) != 0) {
    SDL_SetWindowFullscreen(window_.get(), 0);
    if (say)
      Say(
          fmt::format("--refresh: the display's mode could not be switched ({}); playing at its "
                      "{} Hz",
                      SDL_GetError(), desktop.refresh_rate));
    return false;
  }
  return true;
}

}  // namespace tatitati
