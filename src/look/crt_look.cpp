#include "look/crt_look.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "machine/display.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tatitati {
namespace {

constexpr int kLevels = 4096;
constexpr int kPhases = 256;

double ToLinear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint8_t ToSrgb8(double l) {
  const double c = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
}

// The beam line's profile as a table: for each position across the line (kPhases of them, the
// centre of each) and each linear level, the 8-bit sRGB value the formula gives. The same for
// every size, so it is made once.
struct LineTable {
  std::vector<uint8_t> value = std::vector<uint8_t>(kPhases * kLevels);
  LineTable() {
    constexpr int kSteps = 64;  // for the mean of the profile over a line
    for (int level = 0; level < kLevels; ++level) {
      const double l = level / double(kLevels - 1);
      const double s = CrtLook::kLineWidth + CrtLook::kBloom * l;
      double mean = 0;
      for (int i = 0; i < kSteps; ++i) {
        const double d = (i + 0.5) / kSteps - 0.5;
        mean += std::exp(-(d / s) * (d / s) / 2);
      }
      mean /= kSteps;
      for (int p = 0; p < kPhases; ++p) {
        const double d = (p + 0.5) / kPhases - 0.5;
        const double g = std::exp(-(d / s) * (d / s) / 2);
        value[p * kLevels + level] = ToSrgb8(std::min(1.0, l * g / mean));
      }
    }
  }
};

// Each of the DAC's 64 levels, as the screen widens it, in linear light.
const std::array<uint16_t, 64>& LinearLevels() {
  static const std::array<uint16_t, 64> levels = [] {
    std::array<uint16_t, 64> l{};
    for (int c6 = 0; c6 < 64; ++c6)
      l[c6] = static_cast<uint16_t>(
          std::lround(ToLinear(WidenComponent(static_cast<uint8_t>(c6)) / 255.0) * (kLevels - 1)));
    return l;
  }();
  return levels;
}

const LineTable& Lines() {
  static const LineTable table;
  return table;
}

}  // namespace

CrtLook::CrtLook(int w, int h)
    : w_(w), h_(h), first_(w), near_weights_(w), far_weights_(w), row_(h), phase_(h), across_(w) {
  for (int x = 0; x < w; ++x) {
    const double u = (x + 0.5) * kScreenWidth / w;
    const int centre = std::clamp(static_cast<int>(u), 0, kScreenWidth - 1);
    const int first = std::clamp(centre - 1, 0, kScreenWidth - 3);
    double w3[3], sum = 0;
    for (int k = 0; k < 3; ++k) {
      const double t = (first + k + 0.5 - u) / kBeamWidth;
      sum += w3[k] = std::exp(-t * t / 2);
    }
    // Weights of 1 << 14 that sum to it exactly.
    int16_t weight[3];
    int rest = 1 << 14;
    for (int k = 0; k < 2; ++k) {
      weight[k] = static_cast<int16_t>(std::lround(w3[k] / sum * (1 << 14)));
      rest -= weight[k];
    }
    weight[2] = static_cast<int16_t>(rest);
    first_[x] = first;
    near_weights_[x] = {weight[0], weight[1], weight[0], weight[1], weight[0], weight[1], 0, 0};
    far_weights_[x] = {weight[2], 0, weight[2], 0, weight[2], 0, 0, 0};
  }
  for (int y = 0; y < h; ++y) {
    const double v = (y + 0.5) * 2 * kScreenHeight / h;
    const int line = std::min(static_cast<int>(v), 2 * kScreenHeight - 1);
    row_[y] = line / 2;
    phase_[y] = std::clamp(static_cast<int>((v - line) * kPhases), 0, kPhases - 1);
  }
  Lines();
  LinearLevels();
}

namespace {

// A source row's pixels in linear light as pairs of neighbours, for a multiply-add with the
// weights: column j's entry holds red, green and blue of columns j and j + 1, then two zeros
// (column 320 is black).
using Pairs = std::array<std::array<int16_t, 8>, kScreenWidth>;

void MakePairs(const uint8_t* source, const std::array<std::array<uint16_t, 4>, 256>& linear,
               Pairs& pairs) {
#if defined(__SSE2__)
  __m128i here = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(linear[source[0]].data()));
  for (int j = 0; j < kScreenWidth; ++j) {
    const __m128i next =
        j + 1 < kScreenWidth
            ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(linear[source[j + 1]].data()))
            : _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs[j].data()), _mm_unpacklo_epi16(here, next));
    here = next;
  }
#else
  for (int j = 0; j < kScreenWidth; ++j) {
    const auto& here = linear[source[j]];
    const std::array<uint16_t, 4> next =
        j + 1 < kScreenWidth ? linear[source[j + 1]] : std::array<uint16_t, 4>{};
    for (int c = 0; c < 4; ++c) {
      pairs[j][2 * c] = static_cast<int16_t>(here[c]);
      pairs[j][2 * c + 1] = static_cast<int16_t>(next[c]);
    }
  }
#endif
}

// The mix across of one source row for every output column: red, green and blue are each
// (w0 * s0 + w1 * s1 + w2 * s2 + (1 << 13)) >> 14, the three components at once.
void MixAcross(const Pairs& pairs, const int* first, const std::array<int16_t, 8>* near_weights,
               const std::array<int16_t, 8>* far_weights, std::array<uint16_t, 4>* across, int w) {
#if defined(__SSE2__)
  const __m128i round = _mm_set1_epi32(1 << 13);
  auto load = [](const std::array<int16_t, 8>& a) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data()));
  };
  auto mix = [&](int x) {
    const std::array<int16_t, 8>* p = pairs.data() + first[x];
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(load(p[0]), load(near_weights[x])),
                                      _mm_madd_epi16(load(p[2]), load(far_weights[x])));
    return _mm_srli_epi32(_mm_add_epi32(sum, round), 14);
  };
  int x = 0;
  for (; x + 2 <= w; x += 2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(across[x].data()),
                     _mm_packs_epi32(mix(x), mix(x + 1)));
  if (x < w)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(across[x].data()),
                     _mm_packs_epi32(mix(x), _mm_setzero_si128()));
#else
  for (int x = 0; x < w; ++x) {
    const auto& s0 = pairs[first[x]];
    const auto& s2 = pairs[first[x] + 2];
    for (int c = 0; c < 4; ++c)
      across[x][c] = static_cast<uint16_t>((s0[2 * c] * near_weights[x][2 * c] +
                                            s0[2 * c + 1] * near_weights[x][2 * c + 1] +
                                            s2[2 * c] * far_weights[x][2 * c] + (1 << 13)) >>
                                           14);
  }
#endif
}

// Up to four output rows of one source row mixed across: each component through the beam
// line's table at each row's position, the mixed pixels read once for all of them. The pixel
// layout is a template argument so that the shifts are constants in the loop.
template <int kRed, int kGreen, int kBlue, uint32_t kAlpha, int kRows>
void EmitRows(const std::array<uint16_t, 4>* __restrict across, const uint8_t* const* lines,
              uint32_t* const* rows, int w) {
  const uint8_t* __restrict line0 = lines[0];
  const uint8_t* __restrict line1 = lines[kRows > 1 ? 1 : 0];
  const uint8_t* __restrict line2 = lines[kRows > 2 ? 2 : 0];
  const uint8_t* __restrict line3 = lines[kRows > 3 ? 3 : 0];
  uint32_t* __restrict row0 = rows[0];
  uint32_t* __restrict row1 = rows[kRows > 1 ? 1 : 0];
  uint32_t* __restrict row2 = rows[kRows > 2 ? 2 : 0];
  uint32_t* __restrict row3 = rows[kRows > 3 ? 3 : 0];
  for (int x = 0; x < w; ++x) {
    const unsigned r = across[x][0], g = across[x][1], b = across[x][2];
    auto pixel = [&](const uint8_t* __restrict line) {
      return kAlpha | uint32_t{line[r]} << kRed | uint32_t{line[g]} << kGreen |
             uint32_t{line[b]} << kBlue;
    };
    row0[x] = pixel(line0);
    if constexpr (kRows > 1) row1[x] = pixel(line1);
    if constexpr (kRows > 2) row2[x] = pixel(line2);
    if constexpr (kRows > 3) row3[x] = pixel(line3);
  }
}

template <int kRed, int kGreen, int kBlue, uint32_t kAlpha>
void EmitRows(const std::array<uint16_t, 4>* across, const uint8_t* const* lines,
              uint32_t* const* rows, int count, int w) {
  switch (count) {
    case 1:
      return EmitRows<kRed, kGreen, kBlue, kAlpha, 1>(across, lines, rows, w);
    case 2:
      return EmitRows<kRed, kGreen, kBlue, kAlpha, 2>(across, lines, rows, w);
    case 3:
      return EmitRows<kRed, kGreen, kBlue, kAlpha, 3>(across, lines, rows, w);
    default:
      return EmitRows<kRed, kGreen, kBlue, kAlpha, 4>(across, lines, rows, w);
  }
}

}  // namespace

void CrtLook::Draw(const uint8_t* indices, const uint8_t* palette6, uint32_t* out, int stride,
                   PixelLayout layout, const bool* source_rows) {
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) linear_[i][c] = LinearLevels()[palette6[3 * i + c] & 63];
  const bool rgba = layout.red_shift == kRgbaBytes.red_shift;
  const uint8_t* table = Lines().value.data();
  Pairs pairs;
  int y = 0;
  // A source row at a time, mixed across while it is in the cache, then the output rows that
  // show it, up to four at a pass.
  for (int r = 0; r < kScreenHeight && y < h_; ++r) {
    if (row_[y] != r) continue;
    if (source_rows && !source_rows[r]) {
      while (y < h_ && row_[y] == r) ++y;
      continue;
    }
    MakePairs(indices + r * kScreenWidth, linear_, pairs);
    MixAcross(pairs, first_.data(), near_weights_.data(), far_weights_.data(), across_.data(), w_);
    int end = y;
    while (end < h_ && row_[end] == r) ++end;
    while (y < end) {
      // Four rows at a pass but never one left alone: 5 = 3 + 2, 6 = 3 + 3.
      const int left = end - y;
      const int count = left == 4 || left >= 7 ? 4 : std::min(left, 3);
      const uint8_t* lines[4];
      uint32_t* rows[4];
      for (int i = 0; i < count; ++i) {
        lines[i] = table + phase_[y + i] * kLevels;
        rows[i] = out + static_cast<std::ptrdiff_t>(y + i) * stride;
      }
      if (rgba)
        EmitRows<0, 8, 16, 0xFF000000u>(across_.data(), lines, rows, count, w_);
      else
        EmitRows<16, 8, 0, 0>(across_.data(), lines, rows, count, w_);
      y += count;
    }
  }
}

}  // namespace tatitati
