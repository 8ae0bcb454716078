#include <cstdint>

#include "intro/asset_block.h"
#include "intro/demo.h"

namespace tatitati {

// The third scene, drawn with the warp's palette: the screen and the logo's ground turn blue,
// the logo is copied once to the lower right, and then its lettering blinks green six times by
// changing palette entry 2 alone.
void Demo::LogoScene() {
  SetColour(0, 0, 0, 42);
  SetColour(1, 0, 0, 42);
  SetColour(2, 0, 42, 0);
  for (uint16_t r = 0; r <= 49; ++r)
    MoveBytes(LogoPicture + r * 47, VideoMemory + (150 + r) * 320 + 240, 47);
  for (int cycle = 0; cycle < 6; ++cycle) {
    SetColour(2, 0, 42, 0);
    DelayMs(1000);
    SetColour(2, 0, 0, 42);
    DelayMs(1000);
  }
}

}  // namespace tatitati
