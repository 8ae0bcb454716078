#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "host/window/scan_out.h"

namespace tatitati {
namespace {

struct Picture {
  std::vector<uint8_t> indices = std::vector<uint8_t>(kScreenBytes);
  std::array<uint8_t, kPaletteBytes> palette{};
  Picture() {
    for (int i = 0; i < kScreenBytes; ++i) indices[i] = static_cast<uint8_t>(i * 7 + i / 320);
    for (int i = 0; i < kPaletteBytes; ++i) palette[i] = static_cast<uint8_t>(i * 5 % 64);
  }
};

// One frame's scan-out as the window does it: through the colour table made once per palette.
void BM_ScanOutFrame(benchmark::State& state) {
  const Picture p;
  std::vector<uint32_t> out(kScreenBytes);
  ScanOut scan_out;
  for (auto _ : state) {
    scan_out.Convert(p.indices.data(), p.palette.data(), out.data(), kScreenWidth * 4);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kScreenBytes);
}
BENCHMARK(BM_ScanOutFrame);

// The same frame when the palette changes every frame (the logo's blinking), so the table is
// made again each time.
void BM_ScanOutFrameNewPalette(benchmark::State& state) {
  Picture p;
  std::vector<uint32_t> out(kScreenBytes);
  ScanOut scan_out;
  for (auto _ : state) {
    p.palette[0] ^= 1;
    scan_out.Convert(p.indices.data(), p.palette.data(), out.data(), kScreenWidth * 4);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kScreenBytes);
}
BENCHMARK(BM_ScanOutFrameNewPalette);

// The plain loop the table replaces: each pixel's colour widened from the palette on the way.
void BM_PlainLoopFrame(benchmark::State& state) {
  const Picture p;
  std::vector<uint32_t> out(kScreenBytes);
  for (auto _ : state) {
    const uint8_t* palette = p.palette.data();
    for (int i = 0; i < kScreenBytes; ++i) {
      const uint8_t* c = palette + 3 * p.indices[i];
      out[i] = PackedColour(c[0], c[1], c[2]);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kScreenBytes);
}
BENCHMARK(BM_PlainLoopFrame);

}  // namespace
}  // namespace tatitati
