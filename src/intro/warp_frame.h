#pragma once

#include <array>
#include <cstdint>
#include <cstring>

// On x86-64 the row is also compiled for AVX2, picked when the processor has it: the same integer
// loops 16 lanes wide, so both give the same bytes.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TATITATI_WARP_AVX2 1
#endif

namespace tatitati {

// The warp's wave tables: 180 signed 16-bit entries each.
using WaveTable = std::array<int16_t, 180>;

// floor(wave * factor / 256) as the warp forms it: a signed 16 x 16-bit product in 32 bits,
// shifted right arithmetically by 8 (so it rounds toward minus infinity), taken to 16 bits.
// That is bits 8..23 of the product: the top byte of its low half above the bottom byte of its
// high half, which is how it is put together here, so that a loop of them becomes the vector
// unit's 16-bit low and high multiplies.
constexpr int16_t WarpProduct(int16_t wave, int16_t factor) {
  const int32_t product = int32_t{wave} * int32_t{factor};
  const auto low = static_cast<uint16_t>(product);
  const auto high = static_cast<uint16_t>(product >> 16);
  return static_cast<int16_t>((low >> 8) | (high << 8));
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
#ifdef TATITATI_WARP_AVX2
    if (HasAvx2()) {
      DrawRowAvx2(y, image, screen);
      return;
    }
#endif
    DrawRowSamples(y, image, screen);
  }

  static constexpr int kSamples = 160;
  using Samples = std::array<uint16_t, kSamples>;

  // Where row y's samples are read from (s, limited to 64,000) and which of them are not drawn
  // (keep: 0xFFFF where s was past it), as DrawRow finds them.
  void SampleOffsets(uint16_t y, Samples& s, Samples& keep) const {
    Offsets(y, s, keep);
  }

  // The same row as drawn on a processor without AVX2, whatever this one has.
  void DrawRowBaseline(uint16_t y, const uint8_t* image, uint8_t* screen) const {
    DrawRowSamples(y, image, screen);
  }

 private:
  static constexpr uint16_t kLastOffset = 64000;  // the last offset drawn

#ifdef TATITATI_WARP_AVX2
  static bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
  }

  [[gnu::target("avx2")]] void DrawRowAvx2(uint16_t y, const uint8_t* image,
                                           uint8_t* screen) const {
    DrawRowSamples(y, image, screen);
  }
#endif

  // Three passes over the row, each a plain loop the compiler vectorises except the fetch: the
  // offsets, limited to 64,000, with a mask of those that were past it; the fetch of every pair,
  // with no test; and the store, which keeps what the screen shows where the mask is set. (With
  // the intro's tables, three rows in four have some offset past 64,000, one sample in fifty.)
  // Always inlined, so that each caller compiles it for its own instruction set.
  [[gnu::always_inline]] void DrawRowSamples(uint16_t y, const uint8_t* image,
                                             uint8_t* screen) const {
    alignas(32) Samples s, keep, sample;
    Offsets(y, s, keep);
    for (int x = 0; x < kSamples; ++x) std::memcpy(&sample[x], image + s[x], 2);
    uint8_t* const to = screen + 640 * y;
    for (int x = 0; x < kSamples; ++x) {
      uint16_t shown;
      std::memcpy(&shown, to + 2 * x, 2);
      const auto pair = static_cast<uint16_t>((sample[x] & ~keep[x]) | (shown & keep[x]));
      std::memcpy(to + 2 * x, &pair, 2);
    }
  }

  // The first pass alone.
  [[gnu::always_inline]] void Offsets(uint16_t y, Samples& s, Samples& keep) const {
    const auto factor = static_cast<int16_t>(2 * y - 99);
    if (a_is_y_) {
      const uint16_t row = RowPart(sine_[y], cosine_[y], factor);
      for (int x = 0; x < kSamples; ++x)
        Limit(static_cast<uint16_t>(column_[x] + row), s[x], keep[x]);
    } else {
      for (int x = 0; x < kSamples; ++x)
        Limit(static_cast<uint16_t>(column_[x] + RowPart(sine_[x], cosine_[x], factor)), s[x],
              keep[x]);
    }
  }

  // The offset to fetch from, limited to kLastOffset, and the mask that keeps the screen's pair
  // when the offset lies past it.
  static void Limit(uint16_t offset, uint16_t& fetch, uint16_t& keep) {
    keep = offset > kLastOffset ? 0xFFFF : 0;
    fetch = offset > kLastOffset ? kLastOffset : offset;
  }

  // WarpProduct with its halves as separate 16-bit low and high multiplies, the form in which a
  // loop of them vectorises without widening to 32 bits.
  static uint16_t Product(int16_t wave, int16_t factor) {
    const auto low = static_cast<uint16_t>(uint32_t{static_cast<uint16_t>(wave)} *
                                           static_cast<uint16_t>(factor));
    const auto high = static_cast<uint16_t>((int32_t{wave} * int32_t{factor}) >> 16);
    return static_cast<uint16_t>(static_cast<uint16_t>(low >> 8) |
                                 static_cast<uint16_t>(high << 8));
  }

  // The terms of u and of 320 v that come from sine[a] and cosine[a].
  static uint16_t RowPart(int16_t sine_a, int16_t cosine_a, int16_t factor) {
    return static_cast<uint16_t>(Product(sine_a, factor) - 320 * Product(cosine_a, factor));
  }

  const WaveTable& sine_;
  const WaveTable& cosine_;
  bool a_is_y_;
  std::array<uint16_t, kSamples> column_;  // the p and x terms of s, with the constants
};

}  // namespace tatitati
