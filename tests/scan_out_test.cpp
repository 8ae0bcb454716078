#include "host/window/scan_out.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tatitati {
namespace {

TEST(ScanOut, ComponentsWidenByRepeatingTheirTopBits) {
  struct Case {
    uint8_t r, g, b;
    uint32_t pixel;
  };
  for (const Case& c :
       {Case{0, 0, 0, 0x000000}, Case{63, 63, 63, 0xFFFFFF}, Case{21, 42, 63, 0x55AAFF},
        Case{1, 16, 48, 0x0441C3}, Case{63, 0, 0, 0xFF0000}, Case{0, 0, 63, 0x0000FF},
        // Bits above the DAC's six are not wired.
        Case{64 + 21, 128 + 42, 255, 0x55AAFF}}) {
    EXPECT_EQ(PackedColour(c.r, c.g, c.b), c.pixel)
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

struct Picture {
  std::vector<uint8_t> indices = std::vector<uint8_t>(kScreenBytes);
  std::array<uint8_t, kPaletteBytes> palette{};
};

// Every index in use somewhere, and a palette whose entries all differ.
Picture TestPicture(int palette_shift) {
  Picture p;
  for (int i = 0; i < kScreenBytes; ++i) p.indices[i] = static_cast<uint8_t>(i * 7 + i / 320);
  for (int i = 0; i < 256; ++i) {
    p.palette[3 * i] = static_cast<uint8_t>((i + palette_shift) % 64);
    p.palette[3 * i + 1] = static_cast<uint8_t>(i / 4);
    p.palette[3 * i + 2] = static_cast<uint8_t>((63 - i + palette_shift) & 63);
  }
  return p;
}

TEST(ScanOut, EachPixelTakesItsIndexsColourAndRowsKeepThePitch) {
  constexpr int kPitchPixels = 336;  // padding after each row, left as it was
  constexpr uint32_t kUntouched = 0xDEADBEEF;
  ScanOut scan_out;
  for (int shift : {0, 5, 0}) {  // the palette changes, and changes back
    SCOPED_TRACE(shift);
    const Picture p = TestPicture(shift);
    std::vector<uint32_t> out(kPitchPixels * kScreenHeight, kUntouched);
    scan_out.Convert(p.indices.data(), p.palette.data(), out.data(), kPitchPixels * 4);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const uint8_t i = p.indices[y * kScreenWidth + x];
        ASSERT_EQ(out[y * kPitchPixels + x],
                  PackedColour(p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2]))
            << x << "," << y;
      }
      for (int x = kScreenWidth; x < kPitchPixels; ++x)
        ASSERT_EQ(out[y * kPitchPixels + x], kUntouched) << x << "," << y;
    }
  }
}

// The table follows the palette in place: a palette changed in the same memory between two
// frames (as the DAC's is) is seen.
TEST(ScanOut, APaletteChangedInPlaceIsSeen) {
  Picture p = TestPicture(0);
  std::vector<uint32_t> out(kScreenBytes);
  ScanOut scan_out;
  scan_out.Convert(p.indices.data(), p.palette.data(), out.data(), kScreenWidth * 4);
  p.palette[3 * p.indices[0] + 1] ^= 1;
  scan_out.Convert(p.indices.data(), p.palette.data(), out.data(), kScreenWidth * 4);
  const uint8_t i = p.indices[0];
  EXPECT_EQ(out[0], PackedColour(p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2]));
}

}  // namespace
}  // namespace tatitati
