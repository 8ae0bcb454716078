#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/window/inspector.h"
#include "run/run_map.h"

namespace tatitati {
namespace {

// The window's inspector opening on a frame, or a move to one while it is open: the frame
// inspected again and the panel made for the pixel under the pointer. The range is the frame's
// place in the run in percent. Should take under 50 ms.
void BM_InspectorOpens(benchmark::State& state) {
  const RunMap map = MapRun(DefaultProfile(), kDefaultFreeMemoryBytes);
  const int64_t frame = map.last_frame * state.range(0) / 100;
  for (auto _ : state) {
    Inspector inspector;
    inspector.Inspect(DefaultProfile(), kDefaultFreeMemoryBytes, frame);
    inspector.PointAt(100 * 320 + 160, std::nullopt);
    std::vector<std::string> panel = inspector.PanelLines();
    benchmark::DoNotOptimize(panel.data());
  }
}
BENCHMARK(BM_InspectorOpens)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// The pointer onto another pixel, or a palette entry, of the frame inspected: the panel and the
// marks made again (the window then draws them).
void BM_InspectorPointerMoves(benchmark::State& state) {
  const RunMap map = MapRun(DefaultProfile(), kDefaultFreeMemoryBytes);
  Inspector inspector;
  inspector.Inspect(DefaultProfile(), kDefaultFreeMemoryBytes, map.last_frame / 2);
  inspector.Choose(1);
  int at = 0;
  for (auto _ : state) {
    at = (at + 3217) % (320 * 200);
    if (state.range(0) == 0)
      inspector.PointAt(at, std::nullopt);
    else
      inspector.PointAt(std::nullopt, at % 256);
    std::vector<std::string> panel = inspector.PanelLines();
    InspectorMarks marks = inspector.Marks();
    benchmark::DoNotOptimize(panel.data());
    benchmark::DoNotOptimize(marks.lit.data());
  }
}
BENCHMARK(BM_InspectorPointerMoves)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tatitati
