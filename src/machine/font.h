#pragma once

#include <array>
#include <cstdint>

namespace tatitati {

// One character cell of the BIOS font: eight rows from the top, the most significant bit of a
// row is its leftmost pixel.
using Glyph = std::array<uint8_t, 8>;

// The 8 x 8 font of code page 437 that the virtual BIOS draws text with.
const Glyph& FontGlyph(uint8_t character);

}  // namespace tatitati
