#include <benchmark/benchmark.h>

#include <string>

#include "run/provenance.h"
#include "run/run_map.h"
#include "run/time_point.h"

namespace tatitati {
namespace {

// A frame's inspection as the viewers and --explain do it: the intro run again to the frame
// with the bookkeeping on and the trace kept, then the explanation's text. The range is the
// frame's place in the run in percent; the last frame (100) is the longest run. Should take
// under 50 ms.
void BM_InspectFrame(benchmark::State& state) {
  const RunMap map = MapRun(DefaultProfile(), kDefaultFreeMemoryBytes);
  const int64_t frame = map.last_frame * state.range(0) / 100;
  for (auto _ : state) {
    const auto inspected = InspectFrame(DefaultProfile(), kDefaultFreeMemoryBytes, frame);
    std::string text = ExplainPixel(*inspected, 160, 100);
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["frame"] = static_cast<double>(frame);
}
BENCHMARK(BM_InspectFrame)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// The same from a time point, as `--explain X,Y --from TIME` does: the run's map first.
void BM_ExplainFromTime(benchmark::State& state) {
  const TimePoint point = *ParseTimePoint("greets+2");
  for (auto _ : state) {
    const Move to = MoveToTime(point, MapRun(DefaultProfile(), kDefaultFreeMemoryBytes));
    const auto inspected = InspectFrame(DefaultProfile(), kDefaultFreeMemoryBytes, to.frame);
    std::string text = ExplainPalette(*inspected);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_ExplainFromTime)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tatitati
