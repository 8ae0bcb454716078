#include "look/crt_look.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "machine/display.h"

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
    : w_(w),
      h_(h),
      first_(w),
      weight_(w),
      row_(h),
      phase_(h),
      across_(static_cast<std::size_t>(w) * 3) {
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
    int rest = 1 << 14;
    for (int k = 0; k < 2; ++k) {
      weight_[x][k] = static_cast<uint16_t>(std::lround(w3[k] / sum * (1 << 14)));
      rest -= weight_[x][k];
    }
    weight_[x][2] = static_cast<uint16_t>(rest);
    first_[x] = first;
  }
  // Whole multiples of 320 repeat the same weights in every source column but the edges.
  if (const int step = w / kScreenWidth; w % kScreenWidth == 0 && step <= 32) {
    bool periodic = true;
    for (int x = step; x < w - step && periodic; ++x)
      periodic = weight_[x] == weight_[step + x % step] && first_[x] == x / step - 1;
    if (periodic) step_ = step;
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

// One output row of the look from a source row mixed across: each component through the beam
// line's table at the row's position. The pixel layout is a template argument so that the
// shifts are constants in the loop.
template <int kRed, int kGreen, int kBlue, uint32_t kAlpha>
void EmitRow(const uint16_t* red, const uint16_t* green, const uint16_t* blue, const uint8_t* line,
             uint32_t* row, int w) {
  for (int x = 0; x < w; ++x)
    row[x] = kAlpha | uint32_t{line[red[x]]} << kRed | uint32_t{line[green[x]]} << kGreen |
             uint32_t{line[blue[x]]} << kBlue;
}

}  // namespace

void CrtLook::Draw(const uint8_t* indices, const uint8_t* palette6, uint32_t* out, int stride,
                   PixelLayout layout, const bool* source_rows) {
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) linear_[i][c] = LinearLevels()[palette6[3 * i + c] & 63];
  const bool rgba = layout.red_shift == kRgbaBytes.red_shift;
  const uint8_t* table = Lines().value.data();
  uint16_t* red = across_.data();
  uint16_t* green = red + w_;
  uint16_t* blue = green + w_;
  int y = 0;
  // A source row at a time, mixed across while it is in the cache, then the output rows that
  // show it.
  for (int r = 0; r < kScreenHeight && y < h_; ++r) {
    if (row_[y] != r) continue;
    if (source_rows && !source_rows[r]) {
      while (y < h_ && row_[y] == r) ++y;
      continue;
    }
    const uint8_t* source = indices + r * kScreenWidth;
    std::array<std::array<uint16_t, kScreenWidth>, 3> lin;
    for (int x = 0; x < kScreenWidth; ++x)
      for (int c = 0; c < 3; ++c) lin[c][x] = linear_[source[x]][c];
    for (int c = 0; c < 3; ++c) {
      const uint16_t* l = lin[c].data();
      uint16_t* mixed = across_.data() + static_cast<std::size_t>(c) * w_;
      auto mix = [&](int x) {
        const uint16_t* s = l + first_[x];
        const auto& wt = weight_[x];
        mixed[x] = static_cast<uint16_t>((uint32_t{wt[0]} * s[0] + uint32_t{wt[1]} * s[1] +
                                          uint32_t{wt[2]} * s[2] + (1u << 13)) >>
                                         14);
      };
      if (step_ == 0) {
        for (int x = 0; x < w_; ++x) mix(x);
        continue;
      }
      // A whole multiple of 320 across: column j's `step_` outputs take columns j - 1, j and
      // j + 1 with the same weights in every column, so nothing is looked up but the pixels.
      for (int x = 0; x < step_; ++x) mix(x);
      for (int j = 1; j < kScreenWidth - 1; ++j) {
        const uint32_t before = l[j - 1], here = l[j], after = l[j + 1];
        uint16_t* o = mixed + j * step_;
        const std::array<uint16_t, 3>* wt = weight_.data() + step_;
        for (int m = 0; m < step_; ++m)
          o[m] = static_cast<uint16_t>(
              (wt[m][0] * before + wt[m][1] * here + wt[m][2] * after + (1u << 13)) >> 14);
      }
      for (int x = w_ - step_; x < w_; ++x) mix(x);
    }
    for (; y < h_ && row_[y] == r; ++y) {
      uint32_t* row = out + static_cast<std::ptrdiff_t>(y) * stride;
      const uint8_t* line = table + phase_[y] * kLevels;
      if (rgba)
        EmitRow<0, 8, 16, 0xFF000000u>(red, green, blue, line, row, w_);
      else
        EmitRow<16, 8, 0, 0>(red, green, blue, line, row, w_);
    }
  }
}

}  // namespace tatitati
