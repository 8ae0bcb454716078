#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/window/overlay.h"
#include "host/window/window.h"
#include "look/crt_look.h"
#include "run/colour.h"

// What the window draws over the picture, never into it: the overlay's box of text and the
// inspector's marks.

namespace tatitati {
namespace {

// The inspector: the lit pixels' tint over the picture, and the palette strip's height as a
// share of the picture's.
constexpr uint32_t kLitTint = 0xC0FF00FF;   // magenta, three quarters opaque
constexpr uint32_t kUnlitDim = 0x90000000;  // the rest darkened, so that the lit ones stand out
constexpr int kStripShare = 24;

SDL_Rect ToSdl(const Rect& r) {
  return SDL_Rect{r.x, r.y, r.w, r.h};
}

}  // namespace

bool Window::SetOverlay(const std::vector<std::string>& lines, bool at_bottom) {
  if (lines == overlay_.lines && at_bottom == overlay_.at_bottom) return false;
  overlay_.lines = lines;
  overlay_.at_bottom = at_bottom;
  overlay_.dirty = true;
  return true;
}

namespace {

bool Overlaps(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

// The corner asked for; with the inspector's pixel under it, the first place that leaves the
// pixel (and its outline) free: beside the picture where the bars have room, the other side,
// the right's corners.
Rect Window::OverlayPlace() const {
  const int inset = kOverlayInset * OverlayStep(layout_.w);
  const int bottom = layout_.y + layout_.h - (marks_.on ? StripPlace().h : 0);
  const int w = overlay_.size.width, h = overlay_.size.height;
  const int top_y = layout_.y + inset, bottom_y = bottom - inset - h;
  const int left_x = layout_.x + inset, right_x = layout_.x + layout_.w - inset - w;
  const Rect asked{left_x, overlay_.at_bottom ? bottom_y : top_y, w, h};
  if (!marks_.on || !marks_.pixel || w == 0) return asked;
  const Rect pixel = PixelPlace(*marks_.pixel);
  const Rect around{pixel.x - 3, pixel.y - 3, pixel.w + 6, pixel.h + 6};
  std::vector<Rect> places;
  if (area_.width - (layout_.x + layout_.w) >= w + 2 * inset)
    places.push_back({layout_.x + layout_.w + inset, top_y, w, h});
  if (layout_.x >= w + 2 * inset) places.push_back({layout_.x - inset - w, top_y, w, h});
  places.push_back(asked);
  places.push_back({left_x, overlay_.at_bottom ? top_y : bottom_y, w, h});
  places.push_back({right_x, top_y, w, h});
  places.push_back({right_x, bottom_y, w, h});
  for (const Rect& place : places)
    if (!Overlaps(place, around)) return place;
  return asked;
}

bool Window::OverlayCoversPixel() {
  if (!SameArea()) {
    Size area;
    SDL_GetRendererOutputSize(renderer_.get(), &area.width, &area.height);
    LayOut(area);
  }
  BuildOverlay();
  if (!marks_.on || !marks_.pixel || !overlay_.texture) return false;
  const Rect pixel = PixelPlace(*marks_.pixel);
  return Overlaps(OverlayPlace(), {pixel.x - 3, pixel.y - 3, pixel.w + 6, pixel.h + 6});
}

const int* Window::RowTops() const {
  return crt_look_ && crt_.look && CrtLook::Fits(layout_.h) ? crt_.row_top.data() : row_top_.data();
}

void Window::MarkOverlayRows(bool* rows) const {
  const Rect place = OverlayPlace();
  const int* tops = RowTops();
  for (int y = 0; y < kScreenHeight; ++y) {
    const bool under = overlay_.texture && tops[y + 1] > place.y && tops[y] < place.y + place.h;
    rows[y] = rows[y] || overlay_.rows[y] || under;
  }
}

// The lines are drawn at the whole step here, so that the renderer only blends them (a scaled
// blend costs the software renderer a copy); the texture is kept while its size stays.
void Window::BuildOverlay() {
  const int step = OverlayStep(layout_.w);
  const int columns = OverlayColumns(layout_.w, step);
  // The rows the box has within the picture, above the palette strip while it is shown: where
  // the lines do not fit them 10 apart, they come closer, so that none is cut.
  const int rows = (layout_.h - (marks_.on ? StripPlace().h : 0)) / step - 2 * kOverlayInset;
  if (!overlay_.dirty && step == overlay_.step && columns == overlay_.columns &&
      rows == overlay_.room)
    return;
  overlay_.dirty = false;
  overlay_.step = step;
  overlay_.columns = columns;
  overlay_.room = rows;
  overlay_.line_height =
      OverlayLineHeight(static_cast<int>(WrapOverlayLines(overlay_.lines, columns).size()), rows);
  const Size size = DrawOverlayText(overlay_.lines, step, columns, overlay_.pixels,
                                    &overlay_.sources, overlay_.line_height);
  if (size.width == 0) {
    overlay_.texture.reset();
    overlay_.size = {};
    return;
  }
  if (!overlay_.texture || overlay_.size != size) {
    overlay_.texture.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, size.width, size.height));
    overlay_.size = {};
    if (!overlay_.texture) return;
    SDL_SetTextureBlendMode(overlay_.texture.get(), SDL_BLENDMODE_BLEND);
    overlay_.size = size;
  }
  SDL_UpdateTexture(overlay_.texture.get(), nullptr, overlay_.pixels.data(), size.width * 4);
}

void Window::DrawOverlay() {
  BuildOverlay();
  const Rect place = OverlayPlace();
  const int* tops = RowTops();
  for (int y = 0; y < kScreenHeight; ++y)
    overlay_.rows[y] = overlay_.texture && tops[y + 1] > place.y && tops[y] < place.y + place.h;
  if (!overlay_.texture) return;
  const SDL_Rect to = ToSdl(place);
  SDL_RenderCopy(renderer_.get(), overlay_.texture.get(), nullptr, &to);
}

void Window::SetMarks(InspectorMarks marks) {
  lit_current_ = lit_current_ && marks.lit == marks_.lit;
  marks_ = std::move(marks);
}

// Along the picture's bottom, one column of entries 0 to 255 across its width.
Rect Window::StripPlace() const {
  const int h = std::max(4, layout_.h / kStripShare);
  return {layout_.x, layout_.y + layout_.h - h, layout_.w, h};
}

// Where the picture's pixel lies in the area: its columns as SDL scales them, its rows as the
// picture or the look draws them.
Rect Window::PixelPlace(int pixel) const {
  const int x = pixel % kScreenWidth, y = pixel / kScreenWidth;
  const int* tops = RowTops();
  const int left = layout_.x + x * layout_.w / kScreenWidth;
  const int right = layout_.x + (x + 1) * layout_.w / kScreenWidth;
  return {left, tops[y], std::max(1, right - left), std::max(1, tops[y + 1] - tops[y])};
}

void Window::ToArea(int& x, int& y) const {
  // The drawing area may have more pixels than the window has points (high DPI).
  int w = 0, h = 0;
  SDL_GetWindowSize(window_.get(), &w, &h);
  if (w > 0) x = x * area_.width / w;
  if (h > 0) y = y * area_.height / h;
}

std::optional<int> Window::PixelAt(int x, int y) const {
  if (area_.width == 0) return std::nullopt;
  ToArea(x, y);
  if (x < layout_.x || x >= layout_.x + layout_.w || y < layout_.y || y >= layout_.y + layout_.h)
    return std::nullopt;
  if (marks_.on && y >= StripPlace().y) return std::nullopt;  // the palette strip
  const int* tops = RowTops();
  const int row = static_cast<int>(std::upper_bound(tops, tops + kScreenHeight + 1, y) - tops) - 1;
  if (row < 0 || row >= kScreenHeight) return std::nullopt;
  return row * kScreenWidth + (x - layout_.x) * kScreenWidth / layout_.w;
}

std::optional<int> Window::PaletteEntryAt(int x, int y) const {
  if (!marks_.on || area_.width == 0) return std::nullopt;
  ToArea(x, y);
  const Rect strip = StripPlace();
  if (x < strip.x || x >= strip.x + strip.w || y < strip.y || y >= strip.y + strip.h)
    return std::nullopt;
  return (x - strip.x) * 256 / strip.w;
}

std::optional<int> Window::OverlayLineAt(int x, int y) const {
  if (!overlay_.texture || area_.width == 0) return std::nullopt;
  ToArea(x, y);
  const Rect place = OverlayPlace();
  if (x < place.x || x >= place.x + place.w || y < place.y || y >= place.y + place.h)
    return std::nullopt;
  const int text_y = (y - place.y) / overlay_.step - kOverlayMargin;
  const int row = text_y / overlay_.line_height;
  if (text_y < 0 || row >= static_cast<int>(overlay_.sources.size())) return std::nullopt;
  return overlay_.sources[static_cast<size_t>(row)];
}

void Window::SetSeekBar(std::optional<SeekBarLook> bar) {
  bar_ = std::move(bar);
}

// Along the picture's bottom, inset as the overlay is, a thirtieth of the picture high.
Rect Window::SeekBarPlace() const {
  const int inset = kOverlayInset * OverlayStep(layout_.w);
  const int h = std::max(6, layout_.h / 30);
  return {layout_.x + inset, layout_.y + layout_.h - inset - h, std::max(1, layout_.w - 2 * inset),
          h};
}

std::optional<double> Window::SeekBarAt(int x, int y, bool anywhere) const {
  if (!bar_ || area_.width == 0) return std::nullopt;
  ToArea(x, y);
  const Rect bar = SeekBarPlace();
  if (anywhere) return std::clamp((x - bar.x + 0.5) / bar.w, 0.0, 1.0);
  // A little above and below it too: a bar a few pixels high is hard to hit.
  if (x < bar.x || x >= bar.x + bar.w || y < bar.y - bar.h || y >= bar.y + 2 * bar.h)
    return std::nullopt;
  return (x - bar.x + 0.5) / bar.w;
}

// The bar on a dimmed box: the part played light, the flashing spans red, the scenes' starts
// and the frame on screen as white marks.
void Window::DrawSeekBar() {
  if (!bar_) return;
  SDL_Renderer* r = renderer_.get();
  const Rect bar = SeekBarPlace();
  auto at = [&](double share) { return bar.x + static_cast<int>(share * bar.w); };
  auto fill = [&](int x0, int x1, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    const SDL_Rect rect{x0, bar.y, std::max(1, x1 - x0), bar.h};
    SDL_SetRenderDrawColor(r, red, green, blue, alpha);
    SDL_RenderFillRect(r, &rect);
  };
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  fill(bar.x, bar.x + bar.w, 0, 0, 0, 0xB0);
  for (const auto& [from, to] : bar_->flashing) fill(at(from), at(to), 0xC0, 0x30, 0x30, 0xD0);
  fill(bar.x, at(bar_->position), 0xD0, 0xD0, 0xD0, 0x90);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  for (const double scene : bar_->scenes) fill(at(scene), at(scene) + 1, 0xFF, 0xFF, 0xFF, 0xFF);
  const int w = std::max(2, bar.h / 3);
  fill(at(bar_->position) - w / 2, at(bar_->position) - w / 2 + w, 0xFF, 0xFF, 0xFF, 0xFF);
}

// 9 x 9 pixels about the inspector's pixel, each a square at least 6 area pixels wide.
constexpr int kZoomPixels = 9;

std::optional<Rect> Window::ZoomPlace() const {
  if (!marks_.on || !marks_.pixel) return std::nullopt;
  const int cell = std::max(6, layout_.w / 40);
  const int side = kZoomPixels * cell + 4;
  const int inset = kOverlayInset * OverlayStep(layout_.w);
  const int bottom = layout_.y + layout_.h - StripPlace().h - inset - side;
  const int right = layout_.x + layout_.w - inset - side;
  const Rect pixel = PixelPlace(*marks_.pixel);
  const Rect around{pixel.x - 3, pixel.y - 3, pixel.w + 6, pixel.h + 6};
  const Rect overlay = overlay_.texture ? OverlayPlace() : Rect{};
  for (const Rect place :
       {Rect{right, layout_.y + inset, side, side}, Rect{right, bottom, side, side},
        Rect{layout_.x + inset, layout_.y + inset, side, side},
        Rect{layout_.x + inset, bottom, side, side}})
    if (!Overlaps(place, around) && !Overlaps(place, overlay)) return place;
  return std::nullopt;
}

// The picture's own texture, its 9 x 9 pixels about the pixel scaled up, in a white frame with
// the pixel itself outlined.
void Window::DrawZoom() {
  const std::optional<Rect> place = ZoomPlace();
  if (!place) return;
  SDL_Renderer* r = renderer_.get();
  const int px = *marks_.pixel % kScreenWidth, py = *marks_.pixel / kScreenWidth;
  const int x0 = std::clamp(px - kZoomPixels / 2, 0, kScreenWidth - kZoomPixels);
  const int y0 = std::clamp(py - kZoomPixels / 2, 0, kScreenHeight - kZoomPixels);
  const int cell = (place->w - 4) / kZoomPixels;
  const SDL_Rect frame{place->x, place->y, place->w, place->h};
  SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
  SDL_RenderFillRect(r, &frame);
  const SDL_Rect source{x0, y0, kZoomPixels, kZoomPixels};
  const SDL_Rect to{place->x + 2, place->y + 2, kZoomPixels * cell, kZoomPixels * cell};
  SDL_RenderCopy(r, picture_.get(), &source, &to);
  const SDL_Rect inner{to.x + (px - x0) * cell - 1, to.y + (py - y0) * cell - 1, cell + 2,
                       cell + 2};
  const SDL_Rect outer{inner.x - 1, inner.y - 1, inner.w + 2, inner.h + 2};
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderDrawRect(r, &inner);
  SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
  SDL_RenderDrawRect(r, &outer);
}

// The chosen call's pixels tinted, the palette strip, then the outlines: the pixel in white
// around black, so that it shows on any colour, and the strip's entry.
void Window::DrawMarks() {
  if (!marks_.on) return;
  SDL_Renderer* r = renderer_.get();
  if (!marks_.lit.empty()) {
    if (!lit_) {
      lit_.reset(SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                   kScreenWidth, kScreenHeight));
      if (lit_) {
        SDL_SetTextureBlendMode(lit_.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(lit_.get(), SDL_ScaleModeNearest);
      }
      lit_current_ = false;
    }
    if (lit_ && !lit_current_) {
      std::vector<uint32_t> tint(kScreenBytes, kUnlitDim);
      for (const int p : marks_.lit) tint[static_cast<size_t>(p)] = kLitTint;
      SDL_UpdateTexture(lit_.get(), nullptr, tint.data(), kScreenWidth * 4);
      lit_current_ = true;
    }
    const SDL_Rect place{layout_.x, layout_.y, layout_.w, layout_.h};
    if (lit_) SDL_RenderCopy(r, lit_.get(), nullptr, &place);
  }
  const Rect strip = StripPlace();
  for (int i = 0; i < 256; ++i) {
    const int left = strip.x + i * strip.w / 256, right = strip.x + (i + 1) * strip.w / 256;
    const uint8_t* rgb = shown_palette_.data() + 3 * i;
    SDL_SetRenderDrawColor(r, WidenComponent(rgb[0]), WidenComponent(rgb[1]),
                           WidenComponent(rgb[2]), 255);
    const SDL_Rect entry{left, strip.y, right - left, strip.h};
    SDL_RenderFillRect(r, &entry);
  }
  auto outline = [r](const Rect& around) {
    const SDL_Rect inner{around.x - 1, around.y - 1, around.w + 2, around.h + 2};
    const SDL_Rect outer{around.x - 2, around.y - 2, around.w + 4, around.h + 4};
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderDrawRect(r, &inner);
    SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
    SDL_RenderDrawRect(r, &outer);
  };
  if (marks_.pixel) outline(PixelPlace(*marks_.pixel));
  DrawZoom();
  if (marks_.entry) {
    const int left = strip.x + *marks_.entry * strip.w / 256;
    const int right = strip.x + (*marks_.entry + 1) * strip.w / 256;
    outline({left, strip.y, std::max(1, right - left), strip.h});
  }
}
}  // namespace tatitati
