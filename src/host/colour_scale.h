#pragma once

#include <cstdint>
#include <optional>

namespace tatitati {

// The VGA colour table holds 6-bit components (0..63); the host uses 8 bits.

// What the screen shows: the DAC's component widened by repeating its top bits in the low ones
// (0 -> 0, 21 -> 85, 42 -> 170, 63 -> 255), as every host shows a frame. Bits above the sixth
// are not wired.
constexpr uint8_t DisplayComponent(uint8_t c6) {
  c6 &= 63;
  return static_cast<uint8_t>((c6 << 2) | (c6 >> 4));
}

// For exported pictures: widened by (c * 255 + 31) / 63, which maps 0 to 0 and 63 to 255 and
// spreads the steps evenly, and can be narrowed back exactly.
constexpr uint8_t WidenComponent(uint8_t c6) {
  return static_cast<uint8_t>((c6 * 255 + 31) / 63);
}

// The 6-bit component that widens to c8, if there is one.
constexpr std::optional<uint8_t> NarrowComponent(uint8_t c8) {
  const auto c6 = static_cast<uint8_t>((c8 * 63 + 127) / 255);
  if (WidenComponent(c6) != c8) return std::nullopt;
  return c6;
}

}  // namespace tatitati
