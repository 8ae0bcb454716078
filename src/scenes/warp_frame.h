#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace tatitati {

// The warp's wave tables: 180 signed 16-bit entries each.
using WaveTable = std::array<int16_t, 180>;

// floor(wave * factor / 256) as the warp forms it: a signed 16 x 16-bit product in 32 bits,
// shifted right arithmetically by 8 (so it rounds toward minus infinity), taken to 16 bits.
constexpr int16_t WarpProduct(int16_t wave, int16_t factor) {
  return static_cast<int16_t>((int32_t{wave} * int32_t{factor}) >> 8);
}

// The sampling of one warp frame. Sample (x, y), x = 0..159, y = 0..99, reads the two bytes at
// offset s of the 320 x 201 warp image, where
//   u = floor(cosine[p] * (3x - 159) / 256) + floor(sine[a] * (2y - 99) / 256) + 159
//   v = floor(sine[p] * (2x - 159) / 256) - floor(cosine[a] * (2y - 99) / 256) + 99
//   s = (320 v + u) mod 65,536
// with a = y while the phase rises and a = x while it falls, and writes them as one two-byte
// move to screen row 2y, columns 2x and 2x + 1, unless s > 64,000 (then the pixels keep what
// they show).
//
// u and v are 16-bit sums and only s modulo 65,536 is used, so every wrap-around of the sums
// falls away modulo 65,536 and s splits into a part that depends on p and x alone, worked out
// once per frame, and a part that depends on y (and on x when a = x). The products are the only
// terms that are not linear; they are formed exactly as above.
class WarpFrame {
 public:
  WarpFrame(const WaveTable& sine, const WaveTable& cosine, uint16_t p, bool a_is_y)
      : sine_(sine), cosine_(cosine), a_is_y_(a_is_y) {
    for (int x = 0; x < kSamples; ++x) {
      const int16_t du = WarpProduct(cosine[p], static_cast<int16_t>(3 * x - 159));
      const int16_t dv = WarpProduct(sine[p], static_cast<int16_t>(2 * x - 159));
      column_[x] = static_cast<uint16_t>(320 * (dv + 99) + du + 159);
    }
  }

  // Draws the 160 samples of row y from `image` (the warp buffer's bytes) into `screen` (video
  // memory's bytes).
  void DrawRow(uint16_t y, const uint8_t* image, uint8_t* screen) const {
    const auto factor = static_cast<int16_t>(2 * y - 99);
    std::array<uint16_t, kSamples> s;
    if (a_is_y_) {
      const uint16_t row = RowPart(sine_[y], cosine_[y], factor);
      for (int x = 0; x < kSamples; ++x) s[x] = static_cast<uint16_t>(column_[x] + row);
    } else {
      for (int x = 0; x < kSamples; ++x)
        s[x] = static_cast<uint16_t>(column_[x] + RowPart(sine_[x], cosine_[x], factor));
    }
    uint8_t* to = screen + 640 * y;
    for (int x = 0; x < kSamples; ++x, to += 2)
      if (s[x] <= 64000) std::memcpy(to, image + s[x], 2);
  }

 private:
  static constexpr int kSamples = 160;

  // The terms of u and of 320 v that come from sine[a] and cosine[a].
  static uint16_t RowPart(int16_t sine_a, int16_t cosine_a, int16_t factor) {
    return static_cast<uint16_t>(WarpProduct(sine_a, factor) - 320 * WarpProduct(cosine_a, factor));
  }

  const WaveTable& sine_;
  const WaveTable& cosine_;
  bool a_is_y_;
  std::array<uint16_t, kSamples> column_;  // the p and x terms of s, with the constants
};

}  // namespace tatitati
