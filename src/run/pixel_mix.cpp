/*
 * Sums the weighted pictures pixel by pixel in two words, two channels sharing one, while a lone
 * picture is copied as it is.
 */
#include "run/pixel_mix.h"

#include <cstddef>
#include <cstring>

namespace tatitati {

void MixPixels(const uint32_t* const* pictures, const int* weights, int count, int pixels,
               uint32_t* out) {
  if (count == 1) {
    std::memcpy(out, pictures[0], static_cast<size_t>(pixels) * sizeof(uint32_t));
    return;
  }
  // Bytes 0 and 2 in one word, byte 1 in another: each lane holds at most 255 * 256 + 128.
  for (int i = 0; i < pixels; ++i) {
    // The 0x80 in each lane rounds the later shift: 10 and 13 at 128 each give 2944 + 128 = 3072,
    // so 12.
    uint32_t rb = 0x00800080;
    uint32_t g = 0x00008000;
    for (int k = 0; k < count; ++k) {
      const uint32_t p = pictures[k][i];
      const auto w = static_cast<uint32_t>(weights[k]);
      rb += (p & 0x00ff00ff) * w;
      g += (p & 0x0000ff00) * w;
    }
    out[i] = (pictures[0][i] & 0xff000000) | ((rb >> 8) & 0x00ff00ff) | ((g >> 8) & 0x0000ff00);
  }
}

}  // namespace tatitati
