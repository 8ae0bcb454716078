#include <benchmark/benchmark.h>

#include "flash/flash_run.h"

namespace tatitati {
namespace {

// The flash thresholds measured on every frame of the whole intro (default profile, both
// ways of seeing it), as --flash-report does; with the reduced picture, its spans are found
// by a first run and the reduced frames measured by a second. "frames_per_s" counts the frames
// measured; the headless run alone (BM_WholeIntroHeadless) is its peer, a few milliseconds.
void Measure(benchmark::State& state, bool reduce) {
  FlashRunSettings settings;
  settings.reduce = reduce;
  int64_t frames = 0;
  for (auto _ : state) {
    const FlashReport report = MeasureFlashes(settings);
    frames = report.viewed[0].result.frames;
    benchmark::DoNotOptimize(report.viewed[0].result.spans.data());
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(frames) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_FlashReportWholeIntro(benchmark::State& state) {
  Measure(state, false);
}
void BM_FlashReportWholeIntroReduced(benchmark::State& state) {
  Measure(state, true);
}
BENCHMARK(BM_FlashReportWholeIntro)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FlashReportWholeIntroReduced)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace tatitati
