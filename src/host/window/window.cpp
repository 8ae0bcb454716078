#include "host/window/window.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/window/frame_blender.h"
#include "look/crt_look.h"
#include "run/program.h"

namespace tatitati {
namespace {

// 320 x 200 pixels of 0xXXRRGGBB into a texture of SDL's RGB888 (the same layout), whose rows
// start `pitch` bytes apart.
void CopyPixels(const uint32_t* from, void* to, int pitch) {
  for (int y = 0; y < kScreenHeight; ++y)
    std::memcpy(static_cast<uint8_t*>(to) + y * pitch, from + y * kScreenWidth,
                kScreenWidth * sizeof(uint32_t));
}

constexpr int kFallbackRefreshHz = 60;
SDL_Rect ToSdl(const PictureLayout& l) {
  return SDL_Rect{l.x, l.y, l.w, l.h};
}

}  // namespace

Window::Window(const WindowSettings& o) : Window(o, StartProbe()) {}

Window::Window(const WindowSettings& o, std::unique_ptr<RendererProbe> probe)
    : aspect_(o.aspect),
      refresh_hz_(o.refresh_hz),
      probe_(std::move(probe)),
      crt_look_(o.crt_look) {
  CreateWindowAndRenderer(o);
  CreatePicture();
  SDL_ShowWindow(window_.get());
  fit_pending_ = !o.fullscreen && !remembered_;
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
  if (scale_) TellScaleLowered({usable.w, usable.h});
  SDL_SetWindowSize(window_.get(), windowed_size_.width, windowed_size_.height);
  SDL_SetWindowPosition(window_.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

Window::~Window() {
  // Out of a mode of its own: the desktop's mode back (SDL does, as the window leaves it).
  if (window_ && (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                     SDL_WINDOW_FULLSCREEN) {
    const ForeignAllocations foreign;
    SDL_SetWindowFullscreen(window_.get(), 0);
  }
}

// A line when --scale asks for a window larger than the usable area (with the frame, once that
// is known: again only if the frame makes it smaller still): the window is made the largest
// whole multiple that fits.
void Window::TellScaleLowered(Size usable) {
  const Size asked = DefaultWindowSize(usable, aspect_, scale_);
  Say(
      fmt::format("--scale {}: {} x {} does not fit the screen's usable area ({} x {}); the window "
                  "is {} x {}",
                  *scale_, asked.width, asked.height, usable.width, usable.height,
                  windowed_size_.width, windowed_size_.height));
}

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
  scale_ = o.scale;
  const bool lowered = o.scale && (size.width > usable.w || size.height > usable.h);
  if (lowered) size = DefaultWindowSize({usable.w, usable.h}, o.aspect, std::nullopt);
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
  if (lowered && !fullscreen) TellScaleLowered({usable.w, usable.h});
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
  if (!window_) SdlFail("open a window");
  if (probe_) {
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  } else {
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC));
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  }
  if (!renderer_) SdlFail("draw in the window");
  TakeRendererInfo(!probe_ && GlDrawsOnProcessor(renderer_.get()));
  if (fullscreen) SDL_ShowCursor(SDL_DISABLE);
  if (fullscreen && refresh_hz_) EnterRefreshMode();
}

// The picture's texture, holding the frame on screen (black before the first).
void Window::CreatePicture() {
  picture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                   SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight));
  if (!picture_) SdlFail("create the picture's texture");
  SDL_SetTextureScaleMode(picture_.get(), SDL_ScaleModeNearest);
  void* pixels;
  int pitch;
  if (SDL_LockTexture(picture_.get(), nullptr, &pixels, &pitch) != 0) SdlFail("fill the texture");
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
  if (!any && !overlay_.dirty) return false;
  // The look's texture holds the frame before (not a mix of frames).
  const bool crt_held = crt_.current && !crt_.mixed;
  crt_.mixed = false;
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
    crt_.current = false;
  }
  // The software renderer draws into the window's own surface, which keeps the picture: only
  // the rows that changed are drawn again (each costs its share of the scaling), and those an
  // overlay covers or covered, so that it is blended over the picture once. With the crt look
  // the look draws those rows into its texture first (it holds the frame before). The
  // inspector's marks lie over the whole picture: with them everything is drawn again.
  const bool crt = CrtShown();
  if (software_ && SameArea() && !marks_.on && !bar_ && (!crt || (crt_held && crt_.look))) {
    if (crt) {
      void* pixels;
      int pitch;
      if (SDL_LockTexture(crt_.picture.get(), nullptr, &pixels, &pitch) != 0) return false;
      crt_.look->Draw(shown_indices_.data(), shown_palette_.data(), static_cast<uint32_t*>(pixels),
                      pitch / 4, kXrgb, changed_rows_.data());
      SDL_UnlockTexture(crt_.picture.get());
      crt_.current = true;
    }
    BuildOverlay();
    MarkOverlayRows(changed_rows_.data());
    CopyRows(crt, changed_rows_.data());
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

// Source row y always covers output rows RowTops()[y] to RowTops()[y + 1], however many rows
// are drawn at a time, so drawing some rows gives what drawing all would. The picture's
// texture holds the row once, scaled here; the look's is the picture's size, copied 1:1.
void Window::CopyRows(bool crt, const bool* rows) {
  SDL_Texture* from = crt ? crt_.picture.get() : picture_.get();
  const int* tops = crt ? crt_.row_top.data() : row_top_.data();
  for (int y = 0; y < kScreenHeight; ++y) {
    if (rows && !rows[y]) continue;
    const int top = tops[y], h = tops[y + 1] - top;
    if (h <= 0) continue;
    const SDL_Rect source =
        crt ? SDL_Rect{0, top - layout_.y, layout_.w, h} : SDL_Rect{0, y, kScreenWidth, 1};
    const SDL_Rect to{layout_.x, top, layout_.w, h};
    SDL_RenderCopy(renderer_.get(), from, &source, &to);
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
  if (CrtDrawn()) {
    DrawCrt();
    SDL_RenderCopy(renderer_.get(), crt_.picture.get(), nullptr, &place);
  } else if (software_) {
    CopyRows(false, nullptr);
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
  DrawMarks();
  DrawSeekBar();
  DrawOverlay();
}

void Window::SetCrtLook(bool on) {
  crt_look_ = on;
  if (!on) {
    crt_.look.reset();
    crt_.picture.reset();
  }
  crt_.current = false;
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

bool Window::CrtDrawn() const {
  return crt_look_ && !have_pixels_ && CrtLook::Fits(layout_.h);
}

// The look's texture is the picture's size and is copied 1:1, so the window shows the look's
// own pixels.
void Window::MakeCrt() {
  if (crt_.look && crt_.look->width() == layout_.w && crt_.look->height() == layout_.h) return;
  crt_.picture.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                       SDL_TEXTUREACCESS_STREAMING, layout_.w, layout_.h));
  if (!crt_.picture) SdlFail("create the crt look's texture");
  SDL_SetTextureScaleMode(crt_.picture.get(), SDL_ScaleModeNearest);
  crt_.look = std::make_unique<CrtLook>(layout_.w, layout_.h);
  crt_.current = false;
  for (Crt::Drawn& d : crt_.drawn) d.number = -1;
  crt_.row_top.fill(layout_.y + layout_.h);
  for (int y = layout_.h - 1; y >= 0; --y) crt_.row_top[crt_.look->source_row(y)] = layout_.y + y;
  for (int r = kScreenHeight - 1; r >= 0; --r)  // a source row no output row shows
    crt_.row_top[r] = std::min(crt_.row_top[r], crt_.row_top[r + 1]);
}

void Window::DrawCrt() {
  MakeCrt();
  if (crt_.current) return;
  void* pixels;
  int pitch;
  if (SDL_LockTexture(crt_.picture.get(), nullptr, &pixels, &pitch) != 0)
    SdlFail("fill the texture");
  crt_.look->Draw(shown_indices_.data(), shown_palette_.data(), static_cast<uint32_t*>(pixels),
                  pitch / 4, kXrgb);
  SDL_UnlockTexture(crt_.picture.get());
  crt_.current = true;
}

bool Window::ShowMix(const Frame* frames, const int* weights, int count, const uint32_t* sharp) {
  if (!CrtShown()) return Show(frames[count - 1], sharp);
  if (count == 1) return Show(frames[0], nullptr);
  const ForeignAllocations foreign;
  const Frame& newest = frames[count - 1];
  shown_frame_ = newest.number;
  std::memcpy(shown_indices_.data(), newest.indices, kScreenBytes);
  std::memcpy(shown_palette_.data(), newest.palette, kPaletteBytes);
  have_frame_ = true;
  have_pixels_ = false;
  if (!SameArea()) {
    Size area;
    SDL_GetRendererOutputSize(renderer_.get(), &area.width, &area.height);
    LayOut(area);
  }
  MakeCrt();
  // Each frame's look once; the mix of them into the look's texture, row by row.
  std::array<const uint32_t*, 4> drawn{};
  for (int i = 0; i < count && i < 4; ++i) {
    Crt::Drawn* slot = nullptr;
    for (Crt::Drawn& d : crt_.drawn)
      if (d.number == frames[i].number) slot = &d;
    if (!slot) {
      // An empty one, or else the oldest that none of this mix's frames is in.
      for (Crt::Drawn& d : crt_.drawn) {
        bool in_use = false;
        for (int j = 0; j < i; ++j) in_use |= drawn[j] == d.pixels.data() && !d.pixels.empty();
        if (!in_use && (!slot || d.number < slot->number)) slot = &d;
      }
      slot->pixels.resize(static_cast<size_t>(layout_.w) * layout_.h);
      // From the frame before's look where it has the same palette: only the rows that changed
      // are drawn again.
      const bool* rows = nullptr;
      std::array<bool, kScreenHeight> changed{};
      if (i > 0 && std::memcmp(frames[i - 1].palette, frames[i].palette, kPaletteBytes) == 0) {
        std::memcpy(slot->pixels.data(), drawn[i - 1], slot->pixels.size() * sizeof(uint32_t));
        for (int y = 0; y < kScreenHeight; ++y)
          changed[y] = std::memcmp(frames[i - 1].indices + y * kScreenWidth,
                                   frames[i].indices + y * kScreenWidth, kScreenWidth) != 0;
        rows = changed.data();
      }
      crt_.look->Draw(frames[i].indices, frames[i].palette, slot->pixels.data(), layout_.w, kXrgb,
                      rows);
      slot->number = frames[i].number;
    }
    drawn[i] = slot->pixels.data();
  }
  void* pixels;
  int pitch;
  if (SDL_LockTexture(crt_.picture.get(), nullptr, &pixels, &pitch) != 0) return false;
  std::array<const uint32_t*, 4> rows{};
  const size_t row_bytes = static_cast<size_t>(layout_.w) * sizeof(uint32_t);
  for (int y = 0; y < layout_.h; ++y) {
    for (int i = 0; i < count; ++i) rows[i] = drawn[i] + static_cast<size_t>(y) * layout_.w;
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
    // A row the frames share is itself: copied, not mixed.
    bool shared = true;
    for (int i = 1; i < count && shared; ++i)
      shared = std::memcmp(rows[0], rows[i], row_bytes) == 0;
    if (shared)
      std::memcpy(out, rows[0], row_bytes);
    else
      MixPixels(rows.data(), weights, count, layout_.w, out);
  }
  SDL_UnlockTexture(crt_.picture.get());
  crt_.current = true;
  crt_.mixed = true;
  prescaled_current_ = false;
  Draw();
  Present();
  return true;
}

void Window::Present() {
  SDL_RenderPresent(renderer_.get());
}

bool Window::fullscreen() const {
  return SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN;
}

// Out of fullscreen the window goes back to the size and place it had before it (a window
// manager may put it elsewhere, or keep the fullscreen size, when left to itself).
void Window::ToggleFullscreen() {
  const ForeignAllocations foreign;
  const bool full = fullscreen();
  if (!full) {
    Rect place;
    SDL_GetWindowPosition(window_.get(), &place.x, &place.y);
    SDL_GetWindowSize(window_.get(), &place.w, &place.h);
    windowed_place_ = place;
    windowed_size_ = {place.w, place.h};
  }
  // With --refresh, fullscreen in a mode at that rate where there is one.
  if (full || !refresh_hz_ || !EnterRefreshMode())
    SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (full && windowed_place_) {
    SDL_SetWindowSize(window_.get(), windowed_place_->w, windowed_place_->h);
    SDL_SetWindowPosition(window_.get(), windowed_place_->x, windowed_place_->y);
  }
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  Redraw();
}

std::optional<Rect> Window::Place() const {
  if (fullscreen()) return std::nullopt;
  Rect place;
  SDL_GetWindowPosition(window_.get(), &place.x, &place.y);
  SDL_GetWindowSize(window_.get(), &place.w, &place.h);
  return place;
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
    SdlFail("read the window's pixels");
  return pixels;
}

}  // namespace tatitati
