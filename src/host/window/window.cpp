#include "host/window/window.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/window/window_layout.h"
#include "look/crt_look.h"
#include "machine/font.h"
#include "run/host_error.h"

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

// 320 x 200 pixels of 0xXXRRGGBB into a texture of SDL's RGB888 (the same layout), whose rows
// start `pitch` bytes apart.
void CopyPixels(const uint32_t* from, void* to, int pitch) {
  for (int y = 0; y < kScreenHeight; ++y)
    std::memcpy(static_cast<uint8_t*>(to) + y * pitch, from + y * kScreenWidth,
                kScreenWidth * sizeof(uint32_t));
}

// SDL and the libraries it loads (the desktop's message bus, the GL driver, the display
// server's client) keep memory they allocate while opening until the process ends, some of it
// in libraries already unloaded by then. A sanitized build's leak check would report it; what
// is allocated while one of these exists is not checked.
class ForeignAllocations {
 public:
#ifdef TATITATI_LEAK_CHECKS
  ForeignAllocations() {
    __lsan_disable();
  }
  ~ForeignAllocations() {
    __lsan_enable();
  }
#else
  ForeignAllocations() {}  // user-provided, as a const object needs
#endif
  ForeignAllocations(const ForeignAllocations&) = delete;
  ForeignAllocations& operator=(const ForeignAllocations&) = delete;
};

constexpr const char* kTitle = "TÄTITÄTI";
constexpr int kFallbackRefreshHz = 60;

// The overlay: 8 x 8 glyphs on lines 10 pixels apart, in a box with a margin of 4, placed 4
// pixels in from the picture's corner (all before the whole-step scaling).
constexpr int kGlyph = 8;
constexpr int kLineHeight = 10;
constexpr int kBoxMargin = 4;
constexpr int kOverlayInset = 4;
constexpr uint32_t kOverlayText = 0xFFFFFFFF;
constexpr uint32_t kOverlayBox = 0xB0000000;  // black, about two thirds opaque

[[noreturn]] void NoDisplay(const std::string& why) {
  throw HostError(fmt::format(
      "no display to open a window on ({}); play without one with --headless, or render the "
      "intro to a file with --record FILE",
      why));
}

[[noreturn]] void Fail(const char* what) {
  throw HostError(fmt::format("cannot {}: {}", what, SDL_GetError()));
}

// Opens SDL's video. Without a display SDL 2 does not fail but quietly picks a driver that
// draws nowhere; that counts as no display, unless the user asked for it by name.
void OpenVideo() {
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

SDL_Rect ToSdl(const PictureLayout& l) {
  return SDL_Rect{l.x, l.y, l.w, l.h};
}

}  // namespace

void Window::SdlDelete::operator()(SDL_Window* w) const {
  SDL_DestroyWindow(w);
}
void Window::SdlDelete::operator()(SDL_Renderer* r) const {
  SDL_DestroyRenderer(r);
}
void Window::SdlDelete::operator()(SDL_Texture* t) const {
  SDL_DestroyTexture(t);
}

Window::Video::Video() {
  OpenVideo();
}
Window::Video::~Video() {
  const ForeignAllocations foreign;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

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

Window::Window(const WindowSettings& o) : Window(o, StartProbe()) {}

Window::Window(const WindowSettings& o, std::unique_ptr<RendererProbe> probe)
    : aspect_(o.aspect), probe_(std::move(probe)), crt_look_(o.crt_look) {
  CreateWindowAndRenderer(o);
  CreatePicture();
  SDL_ShowWindow(window_.get());
  fit_pending_ = !o.scale && !o.fullscreen && !remembered_;
  FitWhenFramed();
  Redraw();
}

// The usable area holds the window with its decorations: once a window manager has framed the
// window (SDL knows the frame's widths only from then on, all zero before and without one), a
// window that does not fit with them gets the largest whole multiple that does, centred. A
// window in fullscreen by then keeps its windowed size until the next run.
void Window::FitWhenFramed() {
  if (!fit_pending_) return;
  const ForeignAllocations foreign;
  if (fullscreen()) {
    fit_pending_ = false;
    return;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_.get(), &top, &left, &bottom, &right) != 0) {
    fit_pending_ = false;  // the video driver cannot tell
    return;
  }
  if (top == 0 && left == 0 && bottom == 0 && right == 0) return;  // not framed yet
  fit_pending_ = false;
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window_.get())), &usable) !=
      0)
    return;
  const Size room{usable.w - left - right, usable.h - top - bottom};
  if (windowed_size_.width <= room.width && windowed_size_.height <= room.height) return;
  windowed_size_ = DefaultWindowSize(room, aspect_, std::nullopt);
  SDL_SetWindowSize(window_.get(), windowed_size_.width, windowed_size_.height);
  SDL_SetWindowPosition(window_.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

Window::~Window() = default;

// Takes the renderer the user named, or else SDL's software renderer until the probe has
// answered (SettleRenderer): it writes straight to the window and shows the first frame
// without loading a GL driver. On a GPU the window then goes over to the renderer SDL prefers,
// with vsync against tearing; where GL draws on the processor the software renderer costs a
// fraction of it and stays. A GL renderer the user named that draws on the processor takes the
// nearest finish, in one scaled copy: at whole multiples the software renderer's picture, else
// with the rows where GL's sampling puts them.
void Window::CreateWindowAndRenderer(const WindowSettings& o) {
  const ForeignAllocations foreign;
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  Size size = DefaultWindowSize({usable.w, usable.h}, o.aspect, o.scale);
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  bool fullscreen = o.fullscreen;
  remembered_ = false;
  if (o.remembered && !o.scale && !o.fullscreen) {
    // As it was left, where that fits the desktop now: the size, and the place if the window
    // is all on the usable area there.
    const WindowState& r = *o.remembered;
    fullscreen = r.fullscreen;
    if (r.width <= usable.w && r.height <= usable.h) {
      size = {r.width, r.height};
      remembered_ = true;
      if (r.x >= usable.x && r.y >= usable.y && r.x + r.width <= usable.x + usable.w &&
          r.y + r.height <= usable.y + usable.h) {
        x = r.x;
        y = r.y;
      }
    }
  }
  windowed_size_ = size;
  const uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  // The probe wants the software renderer's window surface, not a texture of another (GL)
  // renderer. And SDL's software renderer draws into the window's own surface; left to itself,
  // SDL would put that surface through an OpenGL texture, which on Mesa's llvmpipe costs a core.
  if (probe_ || (named && std::strcmp(named, "software") == 0 &&
                 !SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION)))
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  window_.reset(SDL_CreateWindow(kTitle, x, y, size.width, size.height, flags));
  if (!window_) Fail("open a window");
  if (probe_) {
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  } else {
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC));
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  }
  if (!renderer_) Fail("draw in the window");
  TakeRendererInfo(!probe_ && GlDrawsOnProcessor(renderer_.get()));
  if (fullscreen) SDL_ShowCursor(SDL_DISABLE);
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

// The picture's texture, holding the frame on screen (black before the first).
void Window::CreatePicture() {
  picture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                   SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight));
  if (!picture_) Fail("create the picture's texture");
  SDL_SetTextureScaleMode(picture_.get(), SDL_ScaleModeNearest);
  void* pixels;
  int pitch;
  if (SDL_LockTexture(picture_.get(), nullptr, &pixels, &pitch) != 0) Fail("fill the texture");
  if (have_pixels_) {
    CopyPixels(shown_pixels_.data(), pixels, pitch);
  } else if (have_frame_) {
    scan_out_.Convert(shown_indices_.data(), shown_palette_.data(), pixels, pitch);
  } else {
    for (int y = 0; y < kScreenHeight; ++y)
      std::memset(static_cast<uint8_t*>(pixels) + y * pitch, 0, kScreenWidth * 4);
  }
  SDL_UnlockTexture(picture_.get());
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
  overlay_.reset();
  crt_picture_.reset();
  look_.reset();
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
  crt_current_ = false;
  overlay_size_ = {};
  overlay_dirty_ = true;
  SDL_ShowWindow(window_.get());
  Redraw();
  return true;
}

WindowState Window::State() const {
  WindowState state;
  state.fullscreen = fullscreen();
  state.crt_look = crt_look_;
  state.width = windowed_size_.width;
  state.height = windowed_size_.height;
  if (!state.fullscreen) {
    SDL_GetWindowSize(window_.get(), &state.width, &state.height);
    // The place SDL_CreateWindow takes: a window manager puts the frame there.
    SDL_GetWindowPosition(window_.get(), &state.x, &state.y);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_.get(), &top, &left, &bottom, &right) == 0) {
      state.x -= left;
      state.y -= top;
    }
  }
  return state;
}

uint32_t Window::id() const {
  return SDL_GetWindowID(window_.get());
}

HostNanos Window::refresh_period() const {
  SDL_DisplayMode mode;
  int hz = kFallbackRefreshHz;
  const int display = SDL_GetWindowDisplayIndex(window_.get());
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    hz = mode.refresh_rate;
  return kNanosPerSecond / hz;
}

bool Window::Show(const Frame& frame, const uint32_t* rgb) {
  const ForeignAllocations foreign;
  shown_frame_ = frame.number;
  // From indices to RGB pixels or back every row changes.
  const bool new_palette =
      !have_frame_ || (rgb != nullptr) != have_pixels_ ||
      (!rgb && std::memcmp(shown_palette_.data(), frame.palette, kPaletteBytes) != 0);
  bool any = new_palette;
  for (int y = 0; y < kScreenHeight; ++y) {
    const int at = y * kScreenWidth;
    changed_rows_[y] =
        new_palette ||
        (rgb ? std::memcmp(shown_pixels_.data() + at, rgb + at, kScreenWidth * sizeof(uint32_t))
             : std::memcmp(shown_indices_.data() + at, frame.indices + at, kScreenWidth)) != 0;
    any |= changed_rows_[y];
  }
  if (!any && !overlay_dirty_) return false;
  const bool crt_held = crt_current_;  // the look's texture holds the frame before
  if (any) {
    if (frame.indices != shown_indices_.data()) {  // not the picture shown, shown another way
      std::memcpy(shown_indices_.data(), frame.indices, kScreenBytes);
      std::memcpy(shown_palette_.data(), frame.palette, kPaletteBytes);
    }
    if (rgb && rgb != shown_pixels_.data())
      std::memcpy(shown_pixels_.data(), rgb, kScreenBytes * sizeof(uint32_t));
    have_frame_ = true;
    have_pixels_ = rgb != nullptr;
    void* pixels;
    int pitch;
    if (SDL_LockTexture(picture_.get(), nullptr, &pixels, &pitch) != 0) return false;
    if (rgb)
      CopyPixels(rgb, pixels, pitch);
    else
      scan_out_.Convert(frame.indices, frame.palette, pixels, pitch);
    SDL_UnlockTexture(picture_.get());
    prescaled_current_ = false;
    crt_current_ = false;
  }
  if (CrtShown()) {
    // As below: on the software renderer only the rows that changed are drawn again, by the
    // look into its texture and from there into the window.
    if (software_ && SameArea() && crt_held && look_) {
      void* pixels;
      int pitch;
      if (SDL_LockTexture(crt_picture_.get(), nullptr, &pixels, &pitch) != 0) return false;
      look_->Draw(shown_indices_.data(), shown_palette_.data(), static_cast<uint32_t*>(pixels),
                  pitch / 4, kXrgb, changed_rows_.data());
      SDL_UnlockTexture(crt_picture_.get());
      crt_current_ = true;
      BuildOverlay();
      MarkOverlayRows(changed_rows_.data());
      for (int y = 0; y < kScreenHeight; ++y) {
        if (!changed_rows_[y]) continue;
        const int top = crt_row_top_[y], rows = crt_row_top_[y + 1] - top;
        const SDL_Rect from{0, top - layout_.y, layout_.w, rows};
        const SDL_Rect to{layout_.x, top, layout_.w, rows};
        if (rows > 0) SDL_RenderCopy(renderer_.get(), crt_picture_.get(), &from, &to);
      }
      DrawOverlay();
    } else {
      Draw();
    }
    Present();
    return true;
  }
  // The software renderer draws into the window's own surface, which keeps the picture: only
  // the rows that changed are drawn again (each costs its share of the scaling), and those an
  // overlay covers or covered, so that it is blended over the picture once.
  if (software_ && SameArea()) {
    BuildOverlay();
    MarkOverlayRows(changed_rows_.data());
    CopyRows(changed_rows_.data());
    DrawOverlay();
  } else {
    Draw();
  }
  Present();
  return true;
}

void Window::Redraw() {
  const ForeignAllocations foreign;
  Draw();
  Present();
}

bool Window::SameArea() const {
  Size area;
  SDL_GetRendererOutputSize(renderer_.get(), &area.width, &area.height);
  return area.width == area_.width && area.height == area_.height;
}

void Window::LayOut(Size area) {
  area_ = area;
  layout_ = LayOutPicture(area, aspect_);
  for (int y = 0; y <= kScreenHeight; ++y) row_top_[y] = layout_.y + y * layout_.h / kScreenHeight;
  const bool prescale = finish_ == Finish::SharpBilinear && !layout_.whole;
  const int w = layout_.scale_x * kScreenWidth;
  const int h = layout_.scale_y * kScreenHeight;
  int have_w = 0;
  int have_h = 0;
  if (prescaled_) SDL_QueryTexture(prescaled_.get(), nullptr, nullptr, &have_w, &have_h);
  if (prescaled_ && (!prescale || have_w != w || have_h != h)) prescaled_.reset();
  if (prescale && !prescaled_) {
    prescaled_.reset(
        SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h));
    if (prescaled_) SDL_SetTextureScaleMode(prescaled_.get(), SDL_ScaleModeLinear);
    prescaled_current_ = false;
  }
}

// Source row y always covers output rows row_top_[y] to row_top_[y + 1], however many rows are
// drawn at a time, so drawing some rows gives what drawing all would.
void Window::CopyRows(const bool* rows) {
  for (int y = 0; y < kScreenHeight; ++y) {
    if (rows && !rows[y]) continue;
    const SDL_Rect from{0, y, kScreenWidth, 1};
    const SDL_Rect to{layout_.x, row_top_[y], layout_.w, row_top_[y + 1] - row_top_[y]};
    if (to.h > 0) SDL_RenderCopy(renderer_.get(), picture_.get(), &from, &to);
  }
}

void Window::Draw() {
  if (!SameArea()) {
    Size area;
    SDL_GetRendererOutputSize(renderer_.get(), &area.width, &area.height);
    LayOut(area);
  }
  const bool bars = layout_.w != area_.width || layout_.h != area_.height;
  // A GPU's back buffer holds anything after a present; the software renderer's surface keeps
  // what was drawn, so a picture that fills it needs no clearing.
  if (bars || !software_) {
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
  }
  const SDL_Rect place = ToSdl(layout_);
  if (crt_look_ && !have_pixels_ && CrtLook::Fits(layout_.h)) {
    DrawCrt();
    SDL_RenderCopy(renderer_.get(), crt_picture_.get(), nullptr, &place);
  } else if (software_) {
    CopyRows(nullptr);
  } else if (prescaled_) {
    if (!prescaled_current_) {
      SDL_SetRenderTarget(renderer_.get(), prescaled_.get());
      SDL_RenderCopy(renderer_.get(), picture_.get(), nullptr, nullptr);
      SDL_SetRenderTarget(renderer_.get(), nullptr);
      prescaled_current_ = true;
    }
    SDL_RenderCopy(renderer_.get(), prescaled_.get(), nullptr, &place);
  } else {
    SDL_RenderCopy(renderer_.get(), picture_.get(), nullptr, &place);
  }
  DrawOverlay();
}

void Window::SetCrtLook(bool on) {
  crt_look_ = on;
  if (!on) {
    look_.reset();
    crt_picture_.reset();
  }
  crt_current_ = false;
}

bool Window::crt_too_small() const {
  return crt_look_ && !CrtLook::Fits(layout_.h);
}

bool Window::CrtShown() const {
  if (!crt_look_ || have_pixels_) return false;
  Size area;
  SDL_GetRendererOutputSize(renderer_.get(), &area.width, &area.height);
  return CrtLook::Fits(LayOutPicture(area, aspect_).h);
}

// The look's texture is the picture's size and is copied 1:1, so the window shows the look's
// own pixels.
void Window::DrawCrt() {
  if (!look_ || look_->width() != layout_.w || look_->height() != layout_.h) {
    crt_picture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                         SDL_TEXTUREACCESS_STREAMING, layout_.w, layout_.h));
    if (!crt_picture_) Fail("create the crt look's texture");
    SDL_SetTextureScaleMode(crt_picture_.get(), SDL_ScaleModeNearest);
    look_ = std::make_unique<CrtLook>(layout_.w, layout_.h);
    crt_current_ = false;
    crt_row_top_.fill(layout_.y + layout_.h);
    for (int y = layout_.h - 1; y >= 0; --y) crt_row_top_[look_->source_row(y)] = layout_.y + y;
    for (int r = kScreenHeight - 1; r >= 0; --r)  // a source row no output row shows
      crt_row_top_[r] = std::min(crt_row_top_[r], crt_row_top_[r + 1]);
  }
  if (crt_current_) return;
  void* pixels;
  int pitch;
  if (SDL_LockTexture(crt_picture_.get(), nullptr, &pixels, &pitch) != 0) Fail("fill the texture");
  look_->Draw(shown_indices_.data(), shown_palette_.data(), static_cast<uint32_t*>(pixels),
              pitch / 4, kXrgb);
  SDL_UnlockTexture(crt_picture_.get());
  crt_current_ = true;
}

bool Window::SetOverlay(const std::vector<std::string>& lines) {
  if (lines == overlay_lines_) return false;
  overlay_lines_ = lines;
  overlay_dirty_ = true;
  return true;
}

// The whole step: one overlay pixel per window pixel up to a picture 640 wide, then 2, 3, ...
int Window::OverlayStep() const {
  return std::max(1, layout_.w / 640);
}

Rect Window::OverlayPlace() const {
  const int step = OverlayStep();
  return {layout_.x + kOverlayInset * step, layout_.y + kOverlayInset * step, overlay_size_.width,
          overlay_size_.height};
}

// Where each source row starts in the area: in the crt look's rows when it is drawn.
const int* Window::RowTops() const {
  return crt_look_ && look_ && CrtLook::Fits(layout_.h) ? crt_row_top_.data() : row_top_.data();
}

void Window::MarkOverlayRows(bool* rows) const {
  const Rect place = OverlayPlace();
  const int* tops = RowTops();
  for (int y = 0; y < kScreenHeight; ++y) {
    const bool under = overlay_ && tops[y + 1] > place.y && tops[y] < place.y + place.h;
    rows[y] = rows[y] || overlay_rows_[y] || under;
  }
}

// The lines are drawn at the whole step here, so that the renderer only blends them (a scaled
// blend costs the software renderer a copy); the texture is kept while its size stays.
void Window::BuildOverlay() {
  const int step = OverlayStep();
  const int columns = (layout_.w / step - 2 * (kOverlayInset + kBoxMargin)) / kGlyph;
  if (!overlay_dirty_ && step == overlay_step_ && columns == overlay_columns_) return;
  overlay_dirty_ = false;
  overlay_step_ = step;
  overlay_columns_ = columns;
  // Nothing is cut at the picture's right edge: long lines go on below.
  const std::vector<std::string> lines = WrapOverlayLines(overlay_lines_, columns);
  size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  if (lines.empty()) {
    overlay_.reset();
    overlay_size_ = {};
    return;
  }
  const int w = (static_cast<int>(longest) * kGlyph + 2 * kBoxMargin) * step;
  const int h =
      (static_cast<int>(lines.size()) * kLineHeight - (kLineHeight - kGlyph) + 2 * kBoxMargin) *
      step;
  overlay_pixels_.assign(static_cast<size_t>(w) * h, kOverlayBox);
  for (size_t l = 0; l < lines.size(); ++l) {
    const std::string& line = lines[l];
    for (size_t c = 0; c < line.size(); ++c) {
      const Glyph& glyph = FontGlyph(static_cast<uint8_t>(line[c]));
      const int left = kBoxMargin + static_cast<int>(c) * kGlyph;
      const int top = kBoxMargin + static_cast<int>(l) * kLineHeight;
      for (int y = 0; y < kGlyph * step; ++y)
        for (int x = 0; x < kGlyph * step; ++x)
          if (glyph[y / step] & (0x80 >> (x / step)))
            overlay_pixels_[static_cast<size_t>(top * step + y) * w + left * step + x] =
                kOverlayText;
    }
  }
  if (!overlay_ || overlay_size_.width != w || overlay_size_.height != h) {
    overlay_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STATIC, w, h));
    overlay_size_ = {};
    if (!overlay_) return;
    SDL_SetTextureBlendMode(overlay_.get(), SDL_BLENDMODE_BLEND);
    overlay_size_ = {w, h};
  }
  SDL_UpdateTexture(overlay_.get(), nullptr, overlay_pixels_.data(), w * 4);
}

void Window::DrawOverlay() {
  BuildOverlay();
  const Rect place = OverlayPlace();
  const int* tops = RowTops();
  for (int y = 0; y < kScreenHeight; ++y)
    overlay_rows_[y] = overlay_ && tops[y + 1] > place.y && tops[y] < place.y + place.h;
  if (!overlay_) return;
  const SDL_Rect to{place.x, place.y, place.w, place.h};
  SDL_RenderCopy(renderer_.get(), overlay_.get(), nullptr, &to);
}

void Window::Present() {
  SDL_RenderPresent(renderer_.get());
}

bool Window::fullscreen() const {
  return SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN;
}

void Window::ToggleFullscreen() {
  const ForeignAllocations foreign;
  const bool full = fullscreen();
  SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  Redraw();
}

bool Window::NextEvent(SDL_Event& event, int timeout_ms) {
  const ForeignAllocations foreign;
  if (timeout_ms == 0) return SDL_PollEvent(&event) == 1;
  if (timeout_ms < 0) return SDL_WaitEvent(&event) == 1;
  return SDL_WaitEventTimeout(&event, timeout_ms) == 1;
}

void Window::SetTitle(const std::string& title) {
  const ForeignAllocations foreign;
  SDL_SetWindowTitle(window_.get(), title.c_str());
}

std::vector<uint32_t> Window::ReadPixels(Size& size) {
  const ForeignAllocations foreign;
  // A GPU's back buffer is drawn again; the software renderer's surface is what is on screen.
  if (!software_ || !SameArea()) Draw();
  size = area_;
  std::vector<uint32_t> pixels(static_cast<size_t>(size.width) * size.height);
  if (SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                           size.width * 4) != 0)
    Fail("read the window's pixels");
  return pixels;
}

}  // namespace tatitati
