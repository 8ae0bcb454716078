#include <cstdint>

#include "intro/asset_block.h"
#include "intro/demo.h"

namespace tatitati {

// The first scene: four title lines on the left, the title picture stretched to full height on
// the right behind a white divider, a six-second hold, an unpaced scroll-out that lifts the
// screen by one row more at every step, and a closing line held for five seconds.
void Demo::TitleScene() {
  SetPaletteBlock(TitlePalette);
  EndLine();
  EndLine();
  EndLine();
  WriteText(" VORTAMI PERCENTS");
  EndLine();
  EndLine();
  WriteText("    'TÄTITÄTI'");
  for (int n = 0; n < 10; ++n) EndLine();
  WriteText(" AINOO MUSA LÄHTEE");
  EndLine();
  WriteText("  TÄDIN RAIPASTA! ");
  for (int n = 0; n < 10; ++n) EndLine();

  // Each row of the picture's top 100 goes to two screen rows, right of column 160.
  uint16_t row = 0;
  for (uint16_t i = 0; i <= 99; ++i) {
    MoveBytes(TitlePicture + i * 160, VideoMemory + row * 320 + 160, 160);
    MoveBytes(TitlePicture + i * 160, VideoMemory + (row + 1) * 320 + 160, 160);
    row += 2;
  }
  SetColour(255, 63, 63, 63);
  DrawLine(160, 0, 160, 199, 255, VideoMemory);
  DelayMs(6000);

  // Step i lifts the screen by i rows; the bottom rows stay and are lifted again.
  for (uint16_t i = 0; i <= 30; ++i)
    MoveBytes(VideoMemory + i * 320, VideoMemory + 0, static_cast<uint16_t>(64000 - i * 320));
  ClearScreen(VideoMemory);
  WriteText("ON TAINNUT TÄTI KYLLÄ NAPSII TAIKANAPPEI");
  EndLine();
  DelayMs(5000);
}

}  // namespace tatitati
