#pragma once

#include <array>
#include <cstdint>

#include "machine/display.h"
#include "run/colour.h"

namespace tatitati {

// What the VGA's DAC does on the way to the monitor: turns a frame's palette indices into
// pixels 0x00RRGGBB (SDL's XRGB8888). The 256 colours are worked out once per palette, not
// once per pixel.
class ScanOut {
 public:
  // Writes the 320 x 200 pixels of the frame to `out`, whose rows start `pitch` bytes apart.
  void Convert(const uint8_t* indices, const uint8_t* palette, void* out, int pitch);

  // The pixel of each index under the palette of the last conversion.
  const std::array<uint32_t, 256>& colours() const { return colours_; }

 private:
  void UsePalette(const uint8_t* palette);

  bool have_palette_ = false;
  std::array<uint8_t, kPaletteBytes> palette_{};  // the palette `colours_` was made from
  std::array<uint32_t, 256> colours_{};
};

}  // namespace tatitati
