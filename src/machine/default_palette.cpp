#include <array>

#include "machine/machine.h"

namespace tatitati {
namespace {

using Palette = std::array<uint8_t, kPaletteBytes>;

struct Ring {
  uint8_t hi, lo, a, b, c;
};

// The VGA BIOS's default table for mode 13h: the sixteen EGA colours, a grey ramp, nine rings
// of 24 hues (three intensities times three saturations), and black.
constexpr Palette Make() {
  Palette p{};
  int n = 0;
  auto put = [&](int r, int g, int b) {
    p[3 * n] = static_cast<uint8_t>(r);
    p[3 * n + 1] = static_cast<uint8_t>(g);
    p[3 * n + 2] = static_cast<uint8_t>(b);
    ++n;
  };
  constexpr uint8_t kEga[16][3] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
      {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
      {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
      {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
  for (auto& c : kEga) put(c[0], c[1], c[2]);
  constexpr uint8_t kGrey[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                 0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
  for (uint8_t g : kGrey) put(g, g, g);
  constexpr Ring kRings[9] = {{0x3F, 0x00, 0x10, 0x1F, 0x2F}, {0x3F, 0x1F, 0x27, 0x2F, 0x37},
                              {0x3F, 0x2D, 0x31, 0x36, 0x3A}, {0x1C, 0x00, 0x07, 0x0E, 0x15},
                              {0x1C, 0x0E, 0x11, 0x15, 0x18}, {0x1C, 0x14, 0x16, 0x18, 0x1A},
                              {0x10, 0x00, 0x04, 0x08, 0x0C}, {0x10, 0x08, 0x0A, 0x0C, 0x0E},
                              {0x10, 0x0B, 0x0C, 0x0D, 0x0F}};
  for (const Ring& r : kRings) {
    const int up[5] = {r.lo, r.a, r.b, r.c, r.hi};        // rising levels
    for (int i = 0; i < 5; ++i) put(up[i], r.lo, r.hi);   // blue to magenta
    for (int i = 3; i >= 0; --i) put(r.hi, r.lo, up[i]);  // magenta to red
    for (int i = 1; i < 5; ++i) put(r.hi, up[i], r.lo);   // red to yellow
    for (int i = 3; i >= 0; --i) put(up[i], r.hi, r.lo);  // yellow to green
    for (int i = 1; i < 5; ++i) put(r.lo, r.hi, up[i]);   // green to cyan
    for (int i = 3; i >= 1; --i) put(r.lo, up[i], r.hi);  // cyan to blue
  }
  while (n < 256) put(0, 0, 0);
  return p;
}

constexpr Palette kDefault = Make();
static_assert(kDefault[3 * 32 + 2] == 0x3F && kDefault[3 * 55 + 2] == 0x3F);

}  // namespace

const Palette& DefaultPalette() {
  return kDefault;
}

}  // namespace tatitati
