#include <cmath>
#include <cstdint>

#include "assets/asset_block.h"
#include "scenes/warp_frame.h"
#include "sequencer/demo.h"

namespace tatitati {
namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// The second scene: the warp picture laid out twice side by side and mirrored below its middle
// row in a buffer of its own, then 300 unpaced frames of half-resolution samples fetched from it
// through the two wave tables. It first checks that there is memory for the buffer; without it
// the program ends here with exit code 4, leaving the message on the graphics screen.
void Demo::WarpScene() {
  if (FreeMemory() < 64320 || !Allocate(WarpBuffer, 64320)) {
    ClearScreen(VideoMemory);
    WriteText("Low on memory");
    Exit(4);
  }

  // No product below lies within 0.008 of a half, so every sine and cosine that is correct to a
  // few units in the last place of a double rounds to the same integers on every platform.
  for (uint16_t i = 0; i <= 179; ++i) {
    WaveSine[i] = static_cast<int16_t>(std::lrint(std::sin(double(3 * i) * kPi / 180) * 256));
    const auto c = static_cast<int32_t>(std::lrint(std::cos(double(4 * i) * kPi / 180) * 256));
    WaveCosine[i] = static_cast<int16_t>(int32_t{i / 2} - c);
  }

  for (uint16_t r = 0; r <= 100; ++r) {
    MoveBytes(WarpPicture + r * 160, WarpBuffer + r * 320, 160);
    MoveBytes(WarpPicture + r * 160, WarpBuffer + r * 320 + 160, 160);
  }
  for (uint16_t j = 0; j <= 100; ++j)
    MoveBytes(WarpBuffer + (100 - j) * 320, WarpBuffer + (100 + j) * 320, 320);
  SetPaletteBlock(WarpPalette);

  const uint8_t* const image = Bytes(WarpBuffer);
  uint8_t* const screen = Bytes(VideoMemory);
  uint16_t p = 0;
  uint8_t up = 1;
  uint16_t k = 0;  // sample rows drawn
  do {
    const WarpFrame frame(WaveSine, WaveCosine, p, up == 1);
    for (uint16_t y = 0; y <= 99; ++y) {
      // The row's time passes first, so a retrace that falls within it shows the rows before.
      Spend(Work::WarpSample, 160);
      frame.DrawRow(y, image, screen);
      ++k;
    }
    if (up)
      ++p;
    else
      --p;
    if (p == 179) up = 0;
    if (p == 0) up = 1;
  } while (k < 30000);

  Release(WarpBuffer);
}

}  // namespace tatitati
