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
      across_(static_cast<std::size_t>(kScreenHeight) * w * 3) {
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
  for (int y = 0; y < h; ++y) {
    const double v = (y + 0.5) * 2 * kScreenHeight / h;
    const int line = std::min(static_cast<int>(v), 2 * kScreenHeight - 1);
    row_[y] = line / 2;
    phase_[y] = std::clamp(static_cast<int>((v - line) * kPhases), 0, kPhases - 1);
  }
  Lines();
}

void CrtLook::Draw(const uint8_t* indices, const uint8_t* palette6, uint32_t* out, int stride,
                   PixelLayout layout) {
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c)
      linear_[i][c] = static_cast<uint16_t>(
          std::lround(ToLinear(WidenComponent(palette6[3 * i + c]) / 255.0) * (kLevels - 1)));
  for (int r = 0; r < kScreenHeight; ++r) {
    const uint8_t* source = indices + r * kScreenWidth;
    uint16_t* mixed = across_.data() + static_cast<std::size_t>(r) * w_ * 3;
    for (int x = 0; x < w_; ++x) {
      const uint8_t* s = source + first_[x];
      const auto& wt = weight_[x];
      for (int c = 0; c < 3; ++c) {
        const uint32_t sum = wt[0] * linear_[s[0]][c] + wt[1] * linear_[s[1]][c] +
                             wt[2] * linear_[s[2]][c] + (1u << 13);
        mixed[3 * x + c] = static_cast<uint16_t>(sum >> 14);
      }
    }
  }
  const uint8_t* table = Lines().value.data();
  for (int y = 0; y < h_; ++y) {
    uint32_t* row = out + static_cast<std::ptrdiff_t>(y) * stride;
    if (y > 0 && row_[y] == row_[y - 1] && phase_[y] == phase_[y - 1]) {
      std::memcpy(row, row - stride, static_cast<std::size_t>(w_) * sizeof(uint32_t));
      continue;
    }
    const uint16_t* mixed = across_.data() + static_cast<std::size_t>(row_[y]) * w_ * 3;
    const uint8_t* line = table + phase_[y] * kLevels;
    for (int x = 0; x < w_; ++x)
      row[x] = layout.alpha | uint32_t{line[mixed[3 * x]]} << layout.red_shift |
               uint32_t{line[mixed[3 * x + 1]]} << layout.green_shift |
               uint32_t{line[mixed[3 * x + 2]]} << layout.blue_shift;
  }
}

}  // namespace tatitati
