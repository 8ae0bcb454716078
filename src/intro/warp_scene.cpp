#include <cstdint>

#include "cube/extended.h"
#include "cube/extended_trig.h"
#include "intro/asset_block.h"
#include "intro/demo.h"
#include "intro/warp_frame.h"
#include "machine/call_ledger.h"

namespace tatitati {
namespace {

// pi/180 rounded to the extended format: 8EFA351294E9C8AEh * 2^-69.
constexpr Extended kDegreesToRadians{0x8EFA351294E9C8AEull, -6, false};

// 256 times the sine or cosine of a whole number of degrees, rounded to the nearest integer.
// The cube engine's extended reals do it in integer arithmetic, so the value does not depend on
// the host's floating point or its maths library. The angle is reduced modulo 360 first, exactly,
// to stay in the range of SinCos; the result is within 2^-50 of the exact value, and no entry of
// the wave tables lies within 0.008 of a half, so each is the exact value correctly rounded.
int32_t Wave256(int32_t degrees, bool cosine) {
  const SineCosine value = SinCos(Extended::FromInt(degrees % 360) * kDegreesToRadians);
  return RoundToInt32((cosine ? value.cosine : value.sine) * Extended::FromInt(256));
}

// Marks the pixels of row y that the frame drew (written by the program itself, no call) with
// the warp buffer bytes they were read from. Kept out of the scene's loop, which stays as small
// as it was.
[[gnu::noinline]] void MarkRow(const WarpFrame& frame, uint16_t y, CallLedger& ledger) {
  WarpFrame::Samples s, keep;
  frame.SampleOffsets(y, s, keep);
  const int row = 640 * y;
  uint32_t* const writer = ledger.writer[static_cast<int>(Segment::Video)].data() + row;
  uint16_t* const read_from = ledger.read_from.data() + row;
  const uint32_t line = CallLedger::kDirect | ledger.LastLine();
  // Without branches, so that the loop vectorises: a kept pair keeps its marks too.
  for (int x = 0; x < WarpFrame::kSamples; ++x) {
    const bool drawn = keep[x] == 0;
    writer[2 * x] = drawn ? line : writer[2 * x];
    writer[2 * x + 1] = drawn ? line : writer[2 * x + 1];
    read_from[2 * x] = drawn ? s[x] : read_from[2 * x];
    read_from[2 * x + 1] = drawn ? static_cast<uint16_t>(s[x] + 1) : read_from[2 * x + 1];
  }
}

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

  // WaveSine[i] = round(256 sin 3i degrees), WaveCosine[i] = i div 2 - round(256 cos 4i degrees).
  for (uint16_t i = 0; i <= 179; ++i) {
    WaveSine[i] = static_cast<int16_t>(Wave256(3 * i, false));
    WaveCosine[i] = static_cast<int16_t>(int32_t{i / 2} - Wave256(4 * i, true));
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
      if (CallLedger* ledger = machine().ledger()) MarkRow(frame, y, *ledger);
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
