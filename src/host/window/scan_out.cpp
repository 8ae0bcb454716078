#include "host/window/scan_out.h"

#include <bit>
#include <cstring>

namespace tatitati {

void ScanOut::UsePalette(const uint8_t* palette) {
  if (have_palette_ && std::memcmp(palette_.data(), palette, kPaletteBytes) == 0) return;
  std::memcpy(palette_.data(), palette, kPaletteBytes);
  colours_ = PackedPalette(palette);
  have_palette_ = true;
}

// Eight indices are read at a time: one load instead of eight, which also keeps the reads from
// waiting on the row's stores. The first index is the lowest byte.
static_assert(std::endian::native == std::endian::little);

void ScanOut::Convert(const uint8_t* indices, const uint8_t* palette, void* out, int pitch) {
  UsePalette(palette);
  const uint32_t* colours = colours_.data();
  auto* row = static_cast<uint8_t*>(out);
  for (int y = 0; y < kScreenHeight; ++y, row += pitch, indices += kScreenWidth) {
    auto* pixels = reinterpret_cast<uint32_t*>(row);
    for (int x = 0; x < kScreenWidth; x += 8) {
      uint64_t eight;
      std::memcpy(&eight, indices + x, sizeof eight);
      for (int i = 0; i < 8; ++i, eight >>= 8) pixels[x + i] = colours[eight & 0xFF];
    }
  }
}

}  // namespace tatitati
