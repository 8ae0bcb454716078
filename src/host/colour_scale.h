#pragma once

#include <cstdint>
#include <optional>

namespace tatitati {

// The VGA colour table holds 6-bit components (0..63); pictures on the host use 8 bits. A
// component is widened by (c * 255 + 31) / 63, which maps 0 to 0 and 63 to 255 and spreads the
// steps evenly.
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
