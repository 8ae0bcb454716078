#pragma once

#include <array>
#include <cstdint>

#include "machine/display.h"

namespace tatitati {

// The one rule for turning the VGA's colours into the 8-bit colours that every host shows and
// writes. The DAC holds 6-bit components (0..63) and its converter drives the full range of
// the monitor's signal, so a component is widened by repeating its top bits in the low ones:
// 0 -> 0, 21 -> 85, 42 -> 170, 63 -> 255. Bits above the sixth are not wired.
constexpr uint8_t WidenComponent(uint8_t c6) {
  c6 &= 63;
  return static_cast<uint8_t>((c6 << 2) | (c6 >> 4));
}

// The 6-bit component that widens to `c8`'s level: the inverse of WidenComponent for every
// widened value.
constexpr uint8_t NarrowComponent(uint8_t c8) {
  return static_cast<uint8_t>(c8 >> 2);
}

// A frame's palette as 8-bit red, green, blue triples.
inline std::array<uint8_t, kPaletteBytes> WidePalette(const uint8_t* palette6) {
  std::array<uint8_t, kPaletteBytes> wide;
  for (int i = 0; i < kPaletteBytes; ++i) wide[i] = WidenComponent(palette6[i]);
  return wide;
}

// A colour as a packed 32-bit pixel, red, green and blue at the bit positions given (the top
// byte is `alpha`), for the pixel layouts of the window, the video encoders and the canvas.
struct PixelLayout {
  int red_shift;
  int green_shift;
  int blue_shift;
  uint32_t alpha;
};
// 0xXXRRGGBB: in memory on a little-endian machine blue, green, red, unused (FFmpeg's bgr0,
// SDL's ARGB8888).
inline constexpr PixelLayout kXrgb{16, 8, 0, 0};
// Bytes red, green, blue, alpha in memory on a little-endian machine (a canvas's ImageData).
inline constexpr PixelLayout kRgbaBytes{0, 8, 16, 0xFF000000u};

// A DAC colour (three 6-bit components) as one such pixel.
constexpr uint32_t PackedColour(uint8_t red, uint8_t green, uint8_t blue,
                                PixelLayout layout = kXrgb) {
  return layout.alpha | uint32_t{WidenComponent(red)} << layout.red_shift |
         uint32_t{WidenComponent(green)} << layout.green_shift |
         uint32_t{WidenComponent(blue)} << layout.blue_shift;
}

// A frame's palette as 256 such pixels.
inline std::array<uint32_t, 256> PackedPalette(const uint8_t* palette6,
                                               PixelLayout layout = kXrgb) {
  std::array<uint32_t, 256> packed;
  for (int i = 0; i < 256; ++i)
    packed[i] = PackedColour(palette6[3 * i], palette6[3 * i + 1], palette6[3 * i + 2], layout);
  return packed;
}

}  // namespace tatitati
