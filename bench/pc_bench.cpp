/*
 * Times the intro's block move, screen clear and line drawing on a machine set to mode 13h. The
 * move and the clear each have a peer doing the same work on a plain buffer, with memmove or
 * memset, and both sides of a pair report the same byte count, so their rates compare directly.
 * Line drawing is counted in pixels.
 */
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

void BM_MoveBytes64000(benchmark::State& state) {
  auto pc = MakePc();
  Pc intro(*pc);
  for (auto _ : state) {
    // Scrolls the screen up one row: 63,680 bytes are 199 rows of 320. Source and target overlap,
    // so the peer has to be memmove, not memcpy.
    intro.MoveBytes(VideoMemory + 320, VideoMemory + 0, 63680);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 63680);
}
BENCHMARK(BM_MoveBytes64000);

void BM_Memmove64000(benchmark::State& state) {
  std::vector<uint8_t> buffer(65536);
  for (auto _ : state) {
    std::memmove(buffer.data(), buffer.data() + 320, 63680);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 63680);
}
BENCHMARK(BM_Memmove64000);

void BM_ClearScreen(benchmark::State& state) {
  auto pc = MakePc();
  Pc intro(*pc);
  for (auto _ : state) {
    intro.ClearScreen(VideoMemory);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_ClearScreen);

void BM_Memset64000(benchmark::State& state) {
  std::vector<uint8_t> buffer(65536);
  for (auto _ : state) {
    std::memset(buffer.data(), 0, 64000);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_Memset64000);

// Per pixel: a long shallow line and a long steep one, drawn in turn.
void BM_DrawLinePerPixel(benchmark::State& state) {
  auto pc = MakePc();
  Pc intro(*pc);
  for (auto _ : state) {
    intro.DrawLine(0, 0, 319, 150, 7, VideoMemory);
    intro.DrawLine(10, 199, 100, 0, 7, VideoMemory);
    benchmark::ClobberMemory();
  }
  // A line counts one pixel per step of its longer axis, ends included: columns 0 to 319 give 320,
  // rows 199 to 0 give 200.
  state.SetItemsProcessed(state.iterations() * (320 + 200));
}
BENCHMARK(BM_DrawLinePerPixel);

}  // namespace
}  // namespace tatitati
