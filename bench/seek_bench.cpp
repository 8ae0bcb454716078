// A move back in the window: the run again from its start, unseen, up to the frame it goes to,
// which is then scanned out as the window shows it.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "host/window/scan_out.h"
#include "run/intro_run.h"
#include "run/run_map.h"
#include "run/viewer.h"

namespace tatitati {
namespace {

// Goes on unseen to the viewer's move, shows its frame (into memory) as the window does, and
// ends the run there.
class SeekSink final : public FrameSink {
 public:
  explicit SeekSink(Viewer& viewer) : viewer_(viewer) {}
  void ShowFrame(const Frame& frame) override {
    if (viewer_.Offered(frame.number) == Viewer::Offer::Skip) return;
    scan_out_.Convert(frame.indices, frame.palette, pixels_.data(), kScreenWidth * 4);
    benchmark::DoNotOptimize(pixels_.data());
    viewer_.Showing(frame.number, frame.time);
    throw RunStopped{frame.time};
  }

 private:
  Viewer& viewer_;
  ScanOut scan_out_;
  std::array<uint32_t, kScreenBytes> pixels_{};
};

// From the end of the run back to its last frame: the longest move there is.
void BM_SeekBackToTheLastFrame(benchmark::State& state) {
  const RunMap map = MapRun(DefaultProfile(), kDefaultFreeMemoryBytes);
  for (auto _ : state) {
    Viewer viewer(map);
    viewer.StartAtFrame(map.last_frame);
    SeekSink sink(viewer);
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
