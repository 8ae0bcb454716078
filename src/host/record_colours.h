#pragma once

#include <array>
#include <cstdint>

#include "host/colour_scale.h"
#include "machine/display.h"

namespace tatitati {

// The DAC's 6-bit component (0..63) as an 8-bit one, as the screen shows it.
constexpr uint8_t Widen6To8(uint8_t c) {
  return DisplayComponent(c);
}

// A frame's palette as 8-bit red, green, blue triples.
inline std::array<uint8_t, kPaletteBytes> WidePalette(const uint8_t* palette6) {
  std::array<uint8_t, kPaletteBytes> wide;
  for (int i = 0; i < kPaletteBytes; ++i) wide[i] = Widen6To8(palette6[i]);
  return wide;
}

// A frame's palette as packed 32-bit pixels of the form 0xXXRRGGBB, which in memory on a
// little-endian machine are the bytes blue, green, red, unused (FFmpeg's bgr0).
inline std::array<uint32_t, 256> PackedPalette(const uint8_t* palette6) {
  std::array<uint32_t, 256> packed;
  for (int i = 0; i < 256; ++i)
    packed[i] = uint32_t{Widen6To8(palette6[3 * i])} << 16 |
                uint32_t{Widen6To8(palette6[3 * i + 1])} << 8 | Widen6To8(palette6[3 * i + 2]);
  return packed;
}

}  // namespace tatitati
