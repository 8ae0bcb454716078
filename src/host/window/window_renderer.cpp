#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/window/window.h"
#include "look/crt_look.h"

// The window's renderer: the one the user names, or the software renderer until the probe finds
// a GPU, and then SDL's accelerated renderer in a window made again for it.

namespace tatitati {

// The window chooses its renderer, by a probe, where the user named none and there is a display
// to open (else OpenVideo says there is none). A GL renderer the user named may be Mesa's
// llvmpipe, which would rasterise on a thread per processor: two draw the picture at the full
// rate for a fraction of the processor time (one misses frames at the default size). That is
// set here, before SDL loads GL and while the process has one thread (setenv is unsafe while
// another thread reads the environment); it affects no other GL, and a value the user set stays.
std::unique_ptr<RendererProbe> Window::StartProbe() {
  if (const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
    if (SDL_strncasecmp(named, "opengl", 6) == 0) ::setenv("LP_NUM_THREADS", "2", 0);
    return nullptr;
  }
  bool display = false;
  for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = SDL_getenv(name);
    display |= value && *value;
  }
  if (!display) return nullptr;
  return std::make_unique<RendererProbe>();
}

// Sharp bilinear costs a GL two passes over the window's pixels each frame: a GPU does them for
// nothing, a GL on the processor (on_processor) spends a core on them.
void Window::TakeRendererInfo(bool on_processor) {
  SDL_RendererInfo info;
  SDL_GetRendererInfo(renderer_.get(), &info);
  renderer_name_ = info.name;
  software_ = std::strcmp(info.name, "software") == 0;
  vsync_ = info.flags & SDL_RENDERER_PRESENTVSYNC;
  finish_ = !software_ && !on_processor && (info.flags & SDL_RENDERER_TARGETTEXTURE)
                ? Finish::SharpBilinear
                : Finish::Nearest;
}

bool Window::SettleRenderer() {
  if (!probe_) return false;
  const RendererProbe::Answer answer = probe_->Poll();
  if (answer == RendererProbe::Answer::Pending) return false;
  probe_.reset();
  return answer == RendererProbe::Answer::Gpu && UseAcceleratedRenderer();
}

// GL needs a window made for it: a new one, in the place and size of the one shown (its drawing
// area where it was, fullscreen or not), which then takes its place. Textures belong to their
// renderer: all are made again for the new one, from the frame and overlay lines the window
// holds. Where that cannot be done the software renderer stays.
bool Window::UseAcceleratedRenderer() {
  const ForeignAllocations foreign;
  SDL_Window* shown = window_.get();
  const uint32_t full = SDL_GetWindowFlags(shown) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  Size size = windowed_size_;  // a fullscreen window's size when it leaves fullscreen
  if (!full) {
    SDL_GetWindowPosition(shown, &x, &y);
    SDL_GetWindowSize(shown, &size.width, &size.height);
    // A window manager puts the new window's frame where it is asked to, the drawing area
    // inside its borders.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(shown, &top, &left, &bottom, &right) == 0) {
      x -= left;
      y -= top;
    }
  }
  std::unique_ptr<SDL_Window, SdlDelete> window(
      SDL_CreateWindow(SDL_GetWindowTitle(shown), x, y, size.width, size.height,
                       SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE |
                           SDL_WINDOW_ALLOW_HIGHDPI | full));
  if (!window) return false;
  std::unique_ptr<SDL_Renderer, SdlDelete> renderer(
      SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_PRESENTVSYNC));
  if (!renderer) renderer.reset(SDL_CreateRenderer(window.get(), -1, 0));
  if (!renderer) return false;
  overlay_.texture.reset();
  crt_.picture.reset();
  crt_.look.reset();
  lit_.reset();
  prescaled_.reset();
  picture_.reset();
  renderer_.reset();
  // The window shown goes once the new one shows the picture.
  const std::unique_ptr<SDL_Window, SdlDelete> replaced = std::move(window_);
  window_ = std::move(window);
  renderer_ = std::move(renderer);
  TakeRendererInfo(false);  // the probe found a GPU
  CreatePicture();
  area_ = {};  // laid out again, for the new renderer's finish
  prescaled_current_ = false;
  crt_.current = false;
  lit_current_ = false;
  overlay_.size = {};
  overlay_.dirty = true;
  SDL_ShowWindow(window_.get());
  Redraw();
  return true;
}

}  // namespace tatitati
