// A move back in the window: the run again from its start, unseen, up to the frame it goes to,
// which is then scanned out as the window shows it.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "host/window/scan_out.h"
#include "run/run_map.h"
#include "run/intro_run.h"

namespace tatitati {
namespace {

// Goes on unseen to frame `target`, shows it (into memory), and ends the run there.
class SeekSink final : public FrameSink {
 public:
  explicit SeekSink(int64_t target) : target_(target) {}
  void ShowFrame(const Frame& frame) override {
    if (frame.number < target_) return;
    scan_out_.Convert(frame.indices, frame.palette, pixels_.data(), kScreenWidth * 4);
    benchmark::DoNotOptimize(pixels_.data());
    throw RunStopped{frame.time};
  }

 private:
  int64_t target_;
  ScanOut scan_out_;
  std::array<uint32_t, kScreenBytes> pixels_{};
};

// From the end of the run back to its last frame: the longest move there is.
void BM_SeekBackToTheLastFrame(benchmark::State& state) {
  const RunMap map = MapRun(DefaultProfile(), kDefaultFreeMemoryBytes);
  for (auto _ : state) {
    SeekSink sink(map.last_frame);
    RunSetup setup;
    setup.sink = &sink;
    setup.show_last_screen = true;
    benchmark::DoNotOptimize(RunIntro(setup));
  }
  state.counters["frames"] = static_cast<double>(map.last_frame + 1);
}
BENCHMARK(BM_SeekBackToTheLastFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tatitati
