#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "intro/asset_block.h"
#include "intro/pc.h"
#include "machine/machine.h"

namespace tatitati {
namespace {

std::unique_ptr<Machine> MakePc() {
  auto pc = std::make_unique<Machine>(*FindProfile("instant"), AssetBlockImage());
  pc->SetVideoMode(0x13);
  return pc;
}

// The greets scene's clear of the cube's box: 46 horizontal lines of 45 pixels in colour 0,
// every frame.
constexpr int kBoxRows = 46;
constexpr int kBoxWidth = 45;

void BM_DrawLineHorizontalBox(benchmark::State& state) {
  auto pc = MakePc();
  Pc intro(*pc);
  for (auto _ : state) {
    for (uint16_t y = 118; y <= 163; ++y) intro.DrawLine(222, y, 266, y, 0, VideoMemory);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBoxRows * kBoxWidth);
}
BENCHMARK(BM_DrawLineHorizontalBox);

// The peer: the same rows filled by memset.
void BM_MemsetBoxRows(benchmark::State& state) {
  std::vector<uint8_t> screen(65536);
  for (auto _ : state) {
    for (int y = 118; y <= 163; ++y) std::memset(screen.data() + y * 320 + 222, 0, kBoxWidth);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBoxRows * kBoxWidth);
}
BENCHMARK(BM_MemsetBoxRows);

// A whole-width line from right to left and a whole-height one, as the greets scene's divider.
void BM_DrawLineFullWidthAndHeight(benchmark::State& state) {
  auto pc = MakePc();
  Pc intro(*pc);
  for (auto _ : state) {
    intro.DrawLine(319, 100, 0, 100, 9, VideoMemory);
    intro.DrawLine(140, 0, 140, 198, 250, VideoMemory);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (320 + 199));
}
BENCHMARK(BM_DrawLineFullWidthAndHeight);

}  // namespace
}  // namespace tatitati
