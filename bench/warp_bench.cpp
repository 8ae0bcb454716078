#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "intro/asset_block.h"
#include "intro/demo.h"
#include "intro/warp_frame.h"

namespace tatitati {
namespace {

constexpr int kSamplesPerFrame = 160 * 100;

// A PC on which only the warp's samples take time, so a stop at time 0 halts the scene just
// before its first sample: the tables filled, the buffer laid out, the palette loaded.
const Profile& SampleClock() {
  static const Profile profile = [] {
    Profile p = *FindProfile("instant");
    p.cost[static_cast<std::size_t>(Work::WarpSample)] = 1;
    return p;
  }();
  return profile;
}

struct ReadyWarp {
  std::unique_ptr<Machine> pc = std::make_unique<Machine>(SampleClock(), AssetBlockImage());
  Demo demo{*pc};

  ReadyWarp() {
    demo.SetVideoMode(0x13);
    pc->StopAt(0);
    try {
      demo.WarpScene();
    } catch (const RunStopped&) {
    }
  }
};

void SetSamples(benchmark::State& state) {
  const double samples = static_cast<double>(state.iterations()) * kSamplesPerFrame;
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  state.counters["time_per_sample"] =
      benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One whole frame of 16,000 samples into video memory, the phase moving on at each frame as in
// the scene: rising with a = y (Arg 1) or falling with a = x (Arg 0).
void BM_WarpFrame(benchmark::State& state) {
  ReadyWarp warp;
  const bool a_is_y = state.range(0) == 1;
  const uint8_t* image = warp.pc->Memory(WarpBuffer);
  uint8_t* screen = warp.pc->Memory(VideoMemory);
  uint16_t p = a_is_y ? 0 : 179;
  for (auto _ : state) {
    const WarpFrame frame(warp.demo.WaveSine, warp.demo.WaveCosine, p, a_is_y);
    for (uint16_t y = 0; y <= 99; ++y) frame.DrawRow(y, image, screen);
    benchmark::ClobberMemory();
    p = a_is_y ? (p == 178 ? 0 : p + 1) : (p == 1 ? 179 : p - 1);
  }
  SetSamples(state);
}
BENCHMARK(BM_WarpFrame)->Arg(1)->Arg(0);

// The reference: a plain copy of a whole screen, 64,000 bytes.
void BM_WarpReferenceCopy64000(benchmark::State& state) {
  std::vector<uint8_t> from(64000, 7), to(64000);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 64000);
  SetSamples(state);
}
BENCHMARK(BM_WarpReferenceCopy64000);

// The peer of one frame: the same 32,000 bytes a frame writes, 320 to each even row of the
// screen, copied straight from the image with no sampling.
void BM_WarpReferenceCopyFrameRows(benchmark::State& state) {
  ReadyWarp warp;
  const uint8_t* image = warp.pc->Memory(WarpBuffer);
  uint8_t* screen = warp.pc->Memory(VideoMemory);
  for (auto _ : state) {
    for (int y = 0; y <= 99; ++y) std::memcpy(screen + 640 * y, image + 320 * y, 320);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 32000);
  SetSamples(state);
}
BENCHMARK(BM_WarpReferenceCopyFrameRows);

}  // namespace
}  // namespace tatitati
