#include "host/record/scale.h"

#include <algorithm>
#include <cstring>

#include "run/colour.h"

namespace tatitati {
namespace {

std::vector<int> NearestSources(int source, int out) {
  std::vector<int> map(out);
  for (int i = 0; i < out; ++i) map[i] = NearestSource(i, source, out);
  return map;
}

// BT.601 limited range in 16-bit fixed point: Y' from 8-bit R'G'B', and Cb, Cr from the sum of
// `n` pixels' components (n = 1 or 4), rounded.
constexpr int kYr = 16829, kYg = 33039, kYb = 6416;
constexpr int kCbR = -9714, kCbG = -19070, kCbB = 28784;
constexpr int kCrR = 28784, kCrG = -24103, kCrB = -4681;
constexpr uint8_t Luma(int r, int g, int b) {
  return static_cast<uint8_t>(((16 << 16) + kYr * r + kYg * g + kYb * b + 32768) >> 16);
}
template <int kShift>
constexpr uint8_t Cb(int r, int g, int b) {
  return static_cast<uint8_t>(
      ((128 << (16 + kShift)) + kCbR * r + kCbG * g + kCbB * b + (1 << (15 + kShift))) >>
      (16 + kShift));
}
template <int kShift>
constexpr uint8_t Cr(int r, int g, int b) {
  return static_cast<uint8_t>(
      ((128 << (16 + kShift)) + kCrR * r + kCrG * g + kCrB * b + (1 << (15 + kShift))) >>
      (16 + kShift));
}

}  // namespace

Placement PlacePicture(Size size, Aspect aspect, bool bars, int align) {
  Placement p;
  const bool vga = aspect == Aspect::Vga;
  if (size.width == kScreenWidth && size.height == kScreenHeight) {
    // Stored as it is; a VGA monitor shows each pixel 1.2 times as tall as wide.
    if (vga) p.sar_num = 5, p.sar_den = 6;
    return p;
  }
  const Rect fit = FitPicture(size, aspect, align);
  p.w = fit.w;
  p.h = fit.h;
  if (bars) {
    p.width = std::max(align, size.width / align * align);
    p.height = std::max(align, size.height / align * align);
    p.x = fit.x;
    p.y = fit.y;
  } else {
    p.width = p.w;
    p.height = p.h;
  }
  return p;
}

NearestScaler::NearestScaler(const Placement& place)
    : place_(place),
      source_x_(NearestSources(kScreenWidth, place.w)),
      source_y_(NearestSources(kScreenHeight, place.h)) {}

void NearestScaler::ScaleIndices(const uint8_t* indices, uint8_t* out, int stride) const {
  uint8_t* row = out + static_cast<std::ptrdiff_t>(place_.y) * stride + place_.x;
  for (int y = 0; y < place_.h; ++y, row += stride) {
    if (y > 0 && source_y_[y] == source_y_[y - 1]) {
      std::memcpy(row, row - stride, place_.w);
      continue;
    }
    const uint8_t* source = indices + source_y_[y] * kScreenWidth;
    for (int x = 0; x < place_.w; ++x) row[x] = source[source_x_[x]];
  }
}

void NearestScaler::ScalePixels(const uint8_t* indices, const std::array<uint32_t, 256>& colours,
                                uint32_t* out, int stride) const {
  uint32_t* row = out + static_cast<std::ptrdiff_t>(place_.y) * stride + place_.x;
  for (int y = 0; y < place_.h; ++y, row += stride) {
    if (y > 0 && source_y_[y] == source_y_[y - 1]) {
      std::memcpy(row, row - stride, place_.w * sizeof(uint32_t));
      continue;
    }
    const uint8_t* source = indices + source_y_[y] * kScreenWidth;
    for (int x = 0; x < place_.w; ++x) row[x] = colours[source[source_x_[x]]];
  }
}

void NearestScaler::ScaleXrgb(const uint32_t* xrgb, uint32_t* out, int stride) const {
  uint32_t* row = out + static_cast<std::ptrdiff_t>(place_.y) * stride + place_.x;
  for (int y = 0; y < place_.h; ++y, row += stride) {
    if (y > 0 && source_y_[y] == source_y_[y - 1]) {
      std::memcpy(row, row - stride, place_.w * sizeof(uint32_t));
      continue;
    }
    const uint32_t* source = xrgb + source_y_[y] * kScreenWidth;
    for (int x = 0; x < place_.w; ++x) row[x] = source[source_x_[x]];
  }
}

SharpYuvScaler::Taps SharpYuvScaler::MakeTaps(int source, int out) {
  Taps taps;
  for (int j = 0; j < out; ++j) {
    int first = 0, weight = 256;
    if (out >= source) {
      // Output pixel j covers [j, j + 1) * source / out: one source pixel, or the end of one
      // and the start of the next.
      const int64_t start = int64_t{j} * source, end = start + source;
      first = static_cast<int>(start / out);
      const int64_t boundary = int64_t{first + 1} * out;
      if (end > boundary)
        weight = static_cast<int>(((boundary - start) * 256 + source / 2) / source);
    } else {
      // Fewer pixels than the source: the two source pixels around the output pixel's centre.
      const int64_t centre2 = (2LL * j + 1) * source - out;  // twice the centre, in 1/out units
      first = static_cast<int>(std::max<int64_t>(0, centre2 / (2LL * out)));
      const int64_t fraction = std::max<int64_t>(0, centre2 - 2LL * out * first);
      weight = 256 - static_cast<int>((fraction * 256 + out) / (2LL * out));
    }
    weight = std::clamp(weight, 0, 256);
    if (first >= source - 1) first = source - 1, weight = 256;
    taps.first.push_back(first);
    taps.second.push_back(std::min(first + 1, source - 1));
    taps.weight.push_back(static_cast<uint16_t>(weight));
    if (weight != 256) taps.blended.push_back(j);
  }
  return taps;
}

SharpYuvScaler::SharpYuvScaler(const Placement& place) : place_(place) {
  const int widths[3] = {place.w, place.w / 2, place.w / 2};
  const int heights[3] = {place.h, place.h / 2, place.h / 2};
  for (int i = 0; i < 3; ++i) {
    Plane& plane = planes_[i];
    plane.across = MakeTaps(kScreenWidth, widths[i]);
    plane.down = MakeTaps(kScreenHeight, heights[i]);
    plane.source.resize(kScreenBytes);
    plane.rows.resize(static_cast<std::size_t>(kScreenHeight) * widths[i]);
  }
}

// Which source rows of each plane differ from the last picture's (all of them when `whole`),
// with the new samples kept in the planes' sources. With `by_indices` (the same colours as the
// last picture, both of indices), a row of the same indices is the same without its samples.
void SharpYuvScaler::FindChanges(const uint8_t* indices, const uint32_t* xrgb, bool by_indices,
                                 bool whole) {
  std::array<uint8_t, kScreenWidth> samples[3];
  for (int r = 0; r < kScreenHeight; ++r) {
    const int at = r * kScreenWidth;
    if (by_indices && std::memcmp(indices_.data() + at, indices + at, kScreenWidth) == 0) {
      for (Plane& plane : planes_) plane.changed[r] = false;
      continue;
    }
    if (xrgb) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const uint32_t p = xrgb[at + x];
        const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
        samples[0][x] = Luma(red, green, blue);
        samples[1][x] = Cb<0>(red, green, blue);
        samples[2][x] = Cr<0>(red, green, blue);
      }
    } else {
      for (int x = 0; x < kScreenWidth; ++x) {
        const uint8_t index = indices[at + x];
        samples[0][x] = y_[index], samples[1][x] = cb_[index], samples[2][x] = cr_[index];
      }
      std::memcpy(indices_.data() + at, indices + at, kScreenWidth);
    }
    for (int i = 0; i < 3; ++i) {
      uint8_t* const kept = planes_[i].source.data() + at;
      planes_[i].changed[r] = whole || std::memcmp(kept, samples[i].data(), kScreenWidth) != 0;
      if (planes_[i].changed[r]) std::memcpy(kept, samples[i].data(), kScreenWidth);
    }
  }
}

void SharpYuvScaler::ScalePlane(Plane& plane, bool whole, uint8_t* out, int stride) {
  const Taps& across = plane.across;
  const Taps& down = plane.down;
  const int w = static_cast<int>(across.first.size()), h = static_cast<int>(down.first.size());
  const int* first = across.first.data();
  const int* second = across.second.data();
  const uint16_t* weight = across.weight.data();
  for (int r = 0; r < kScreenHeight; ++r) {
    if (!plane.changed[r]) continue;
    const uint8_t* in = plane.source.data() + r * kScreenWidth;
    uint8_t* row = plane.rows.data() + static_cast<std::size_t>(r) * w;
    // Every pixel from its first source pixel, then those that blend two.
    for (int x = 0; x < w; ++x) row[x] = in[first[x]];
    for (const int x : across.blended)
      row[x] = static_cast<uint8_t>(
          (in[first[x]] * weight[x] + in[second[x]] * (256 - weight[x]) + 128) >> 8);
  }
  for (int y = 0; y < h; ++y, out += stride) {
    const uint16_t wa = down.weight[y], wb = static_cast<uint16_t>(256 - wa);
    if (!whole && !plane.changed[down.first[y]] && (wa == 256 || !plane.changed[down.second[y]]))
      continue;
    const uint8_t* a = plane.rows.data() + static_cast<std::size_t>(down.first[y]) * w;
    const uint8_t* b = plane.rows.data() + static_cast<std::size_t>(down.second[y]) * w;
    if (wa == 256) {
      std::memcpy(out, a, static_cast<std::size_t>(w));
      continue;
    }
    // Both products fit in 16 bits together: 255 * 256.
    for (int x = 0; x < w; ++x)
      out[x] = static_cast<uint8_t>(static_cast<uint16_t>(a[x] * wa + b[x] * wb + 128) >> 8);
  }
}

void SharpYuvScaler::Scale(const uint8_t* indices, const uint8_t* palette6,
                           uint8_t* const planes[3], const int strides[3], const uint32_t* xrgb,
                           bool planes_hold_last) {
  // The palette in BT.601 limited-range Y'CbCr, in 16-bit fixed point.
  std::array<uint8_t, 256> y, cb, cr;
  for (int i = 0; i < 256; ++i) {
    const int r = WidenComponent(palette6[3 * i]), g = WidenComponent(palette6[3 * i + 1]),
              b = WidenComponent(palette6[3 * i + 2]);
    y[i] = Luma(r, g, b);
    cb[i] = Cb<0>(r, g, b);
    cr[i] = Cr<0>(r, g, b);
  }
  // Rows are compared by their indices only while the colours and the kind of picture stay.
  const bool whole = !planes_hold_last || !drawn_;
  const bool by_indices = !whole && !xrgb && !last_xrgb_ && y == y_ && cb == cb_ && cr == cr_;
  y_ = y, cb_ = cb, cr_ = cr;
  FindChanges(indices, xrgb, by_indices, whole);
  drawn_ = true;
  last_xrgb_ = xrgb != nullptr;
  const int xs[3] = {place_.x, place_.x / 2, place_.x / 2};
  const int ys[3] = {place_.y, place_.y / 2, place_.y / 2};
  for (int i = 0; i < 3; ++i)
    ScalePlane(planes_[i], whole,
               planes[i] + static_cast<std::ptrdiff_t>(ys[i]) * strides[i] + xs[i], strides[i]);
}

namespace {

// Y' of a row of XRGB pixels: one plain loop, so the compiler can do it a vector at a time.
// Always inlined, like the rest of the conversion, so that each caller compiles it for its own
// instruction set.
[[gnu::always_inline]] inline void LumaRow(const uint32_t* __restrict xrgb,
                                           uint8_t* __restrict luma, int w) {
  for (int x = 0; x < w; ++x) {
    const uint32_t p = xrgb[x];
    luma[x] = Luma(static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                   static_cast<int>(p & 0xFF));
  }
}

// Cb and Cr of a pair of XRGB rows, each from the sums of a 2 x 2 block: red and blue are
// summed in the two halves of a word at once, green on its own.
[[gnu::always_inline]] inline void ChromaRow(const uint32_t* __restrict a,
                                             const uint32_t* __restrict b, uint8_t* __restrict cb,
                                             uint8_t* __restrict cr, int half_w) {
  constexpr uint32_t kLow = 0x00FF00FF;
  for (int x = 0; x < half_w; ++x) {
    const uint32_t p = a[2 * x], q = a[2 * x + 1], s = b[2 * x], t = b[2 * x + 1];
    const uint32_t red_blue = (p & kLow) + (q & kLow) + (s & kLow) + (t & kLow);
    const uint32_t green = (p >> 8 & 0xFF) + (q >> 8 & 0xFF) + (s >> 8 & 0xFF) + (t >> 8 & 0xFF);
    const int r = static_cast<int>(red_blue >> 16), g = static_cast<int>(green),
              bl = static_cast<int>(red_blue & 0xFFFF);
    cb[x] = Cb<2>(r, g, bl);
    cr[x] = Cr<2>(r, g, bl);
  }
}

[[gnu::always_inline]] inline void ConvertRows(const uint32_t* xrgb, int w, int h, int stride,
                                               uint8_t* const planes[3], const int strides[3]) {
  for (int y = 0; y < h; y += 2) {
    const uint32_t* a = xrgb + static_cast<std::ptrdiff_t>(y) * stride;
    const uint32_t* b = a + stride;
    uint8_t* ya = planes[0] + static_cast<std::ptrdiff_t>(y) * strides[0];
    LumaRow(a, ya, w);
    LumaRow(b, ya + strides[0], w);
    ChromaRow(a, b, planes[1] + static_cast<std::ptrdiff_t>(y / 2) * strides[1],
              planes[2] + static_cast<std::ptrdiff_t>(y / 2) * strides[2], w / 2);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The 32-bit products go eight at a time with AVX2, where SSE2 has to make them of halves.
[[gnu::target("avx2")]] void ConvertRowsAvx2(const uint32_t* xrgb, int w, int h, int stride,
                                             uint8_t* const planes[3], const int strides[3]) {
  ConvertRows(xrgb, w, h, stride, planes, strides);
}
#endif

}  // namespace

void XrgbToYuv420(const uint32_t* xrgb, int w, int h, int stride, uint8_t* const planes[3],
                  const int strides[3]) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return ConvertRowsAvx2(xrgb, w, h, stride, planes, strides);
#endif
  ConvertRows(xrgb, w, h, stride, planes, strides);
}

}  // namespace tatitati
