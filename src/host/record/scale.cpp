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
  }
  return taps;
}

SharpYuvScaler::SharpYuvScaler(const Placement& place)
    : place_(place),
      luma_across_(MakeTaps(kScreenWidth, place.w)),
      luma_down_(MakeTaps(kScreenHeight, place.h)),
      chroma_across_(MakeTaps(kScreenWidth, place.w / 2)),
      chroma_down_(MakeTaps(kScreenHeight, place.h / 2)),
      rows_(static_cast<std::size_t>(kScreenHeight) * place.w),
      source_(3 * kScreenBytes) {}

void SharpYuvScaler::ScalePlane(const uint8_t* source, const Taps& across, const Taps& down,
                                uint8_t* out, int stride) {
  const int w = static_cast<int>(across.first.size()), h = static_cast<int>(down.first.size());
  const int* first = across.first.data();
  const int* second = across.second.data();
  const uint16_t* weight = across.weight.data();
  for (int r = 0; r < kScreenHeight; ++r) {
    const uint8_t* in = source + r * kScreenWidth;
    uint8_t* row = rows_.data() + static_cast<std::size_t>(r) * w;
    for (int x = 0; x < w; ++x) {
      const uint16_t part = weight[x];
      row[x] = part == 256 ? in[first[x]]
                           : static_cast<uint8_t>(
                                 (in[first[x]] * part + in[second[x]] * (256 - part) + 128) >> 8);
    }
  }
  for (int y = 0; y < h; ++y, out += stride) {
    const uint8_t* a = rows_.data() + static_cast<std::size_t>(down.first[y]) * w;
    const uint8_t* b = rows_.data() + static_cast<std::size_t>(down.second[y]) * w;
    const uint16_t wa = down.weight[y], wb = static_cast<uint16_t>(256 - wa);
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
                           uint8_t* const planes[3], const int strides[3], const uint32_t* xrgb) {
  // The palette in BT.601 limited-range Y'CbCr, in 16-bit fixed point.
  for (int i = 0; i < 256; ++i) {
    const int r = WidenComponent(palette6[3 * i]), g = WidenComponent(palette6[3 * i + 1]),
              b = WidenComponent(palette6[3 * i + 2]);
    y_[i] = Luma(r, g, b);
    cb_[i] = Cb<0>(r, g, b);
    cr_[i] = Cr<0>(r, g, b);
  }
  uint8_t* y = source_.data();
  uint8_t* cb = y + kScreenBytes;
  uint8_t* cr = cb + kScreenBytes;
  if (xrgb) {
    for (int i = 0; i < kScreenBytes; ++i) {
      const int r = (xrgb[i] >> 16) & 0xFF, g = (xrgb[i] >> 8) & 0xFF, b = xrgb[i] & 0xFF;
      y[i] = Luma(r, g, b), cb[i] = Cb<0>(r, g, b), cr[i] = Cr<0>(r, g, b);
    }
  } else {
    for (int i = 0; i < kScreenBytes; ++i) {
      const uint8_t index = indices[i];
      y[i] = y_[index], cb[i] = cb_[index], cr[i] = cr_[index];
    }
  }
  ScalePlane(y, luma_across_, luma_down_,
             planes[0] + static_cast<std::ptrdiff_t>(place_.y) * strides[0] + place_.x, strides[0]);
  ScalePlane(cb, chroma_across_, chroma_down_,
             planes[1] + static_cast<std::ptrdiff_t>(place_.y / 2) * strides[1] + place_.x / 2,
             strides[1]);
  ScalePlane(cr, chroma_across_, chroma_down_,
             planes[2] + static_cast<std::ptrdiff_t>(place_.y / 2) * strides[2] + place_.x / 2,
             strides[2]);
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
