/*
 * Supplies an asset block of zeros apart from the cube's corners, some title palette entries and
 * eight fixed bytes. It is built during compilation, and callers get a view of that one constant,
 * valid for the whole program.
 */
#include <array>

#include "assets/asset_block.h"

namespace tatitati {
namespace {

// Placeholder data until the packed pictures are built in: the fixed bytes only.
constexpr std::array<uint8_t, kAssetBlockBytes> Make() {
  std::array<uint8_t, kAssetBlockBytes> b{};
  const int16_t corners[24] = {-10, -10, -10, 10, -10, -10, 10, 10, -10, -10, 10, -10,
                               -10, -10, 10,  10, -10, 10,  10, 10, 10,  -10, 10, 10};
  for (int i = 0; i < 24; ++i) {
    // Entries are stored low byte first, as LoadCubeModel reads them: -10 becomes FFF6h, stored as
    // F6h, FFh.
    auto v = static_cast<uint16_t>(corners[i]);
    b[CubeVertexTable.offset + 2 * i] = static_cast<uint8_t>(v & 0xFF);
    b[CubeVertexTable.offset + 2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  // A grey ramp: multiplying before dividing takes entry 15 to 255 / 4 = 63, the brightest level.
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) b[TitlePalette.offset + 3 * i + c] = static_cast<uint8_t>(17 * i / 4);
  for (int c = 0; c < 3; ++c) b[TitlePalette.offset + 3 * 255 + c] = 63;
  const uint8_t gap[8] = {0, 0, 42, 0, 42, 0, 0, 0};
  for (int i = 0; i < 8; ++i) b[36256 + i] = gap[i];
  return b;
}

constexpr auto kImage = Make();

}  // namespace

std::span<const uint8_t, kAssetBlockBytes> AssetBlockImage() { return kImage; }

}  // namespace tatitati
