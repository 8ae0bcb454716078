#pragma once

#include <cstdint>
#include <span>

#include "machine/memory.h"

namespace tatitati {

// The block of built-in data: four pictures, three palettes and the cube's vertex table, one
// after another, read in place by the scenes.
inline constexpr Segment AssetBlock = Segment::Asset;

inline constexpr FarAddress TitlePicture = AssetBlock + 2;         // 160 x 101
inline constexpr FarAddress TitlePalette = AssetBlock + 16162;     // 768 bytes
inline constexpr FarAddress CubeVertexTable = AssetBlock + 16930;  // 8 x (x, y, z), int16 LE
inline constexpr FarAddress WarpPicture = AssetBlock + 16978;      // 160 x 101
inline constexpr FarAddress WarpPalette = AssetBlock + 33138;      // 768 bytes
inline constexpr FarAddress LogoPicture = AssetBlock + 33906;      // 47 x 50
inline constexpr FarAddress GreetsPicture = AssetBlock + 36264;    // 130 x 201
inline constexpr FarAddress GreetsPalette = AssetBlock + 62394;    // 768 bytes

inline constexpr std::size_t kAssetBlockBytes = 63162;

// The block's bytes as the program carries them; the rest of the 64 KiB segment is zero.
std::span<const uint8_t, kAssetBlockBytes> AssetBlockImage();

}  // namespace tatitati
