// The cadence of the VGA's 70.086 frames a second on displays of other rates, in each
// --video-sync mode: a benchmark per display and mode whose counters are the table (frames left
// out a second, frames held unevenly a second, the largest phase error in ms), and whose time
// is the model's for a minute of refreshes.
//
//   build/release/bench/tatitati_bench --benchmark_filter=Cadence

#include <benchmark/benchmark.h>

#include <string>

#include "run/cadence.h"

namespace tatitati {
namespace {

void Measure(benchmark::State& state, VideoSync sync, DisplayRate display) {
  CadenceStats stats;
  for (auto _ : state) {
    stats = MeasureCadence(sync, display);
    benchmark::DoNotOptimize(stats);
  }
  state.counters["left_out/s"] = stats.left_out_per_second;
  state.counters["uneven/s"] = stats.uneven_per_second;
  state.counters["phase_ms"] = stats.largest_phase_error_ms;
  state.counters["speed"] = stats.speed;
  state.SetLabel(std::string(NameOf(stats.mode)));
}

const int registered = [] {
  struct Shown {
    const char* name;
    DisplayRate display;
  };
  const Shown displays[] = {
      {"60Hz", {60}},
      {"70.086Hz", {kVgaHz}},
      {"72Hz", {72}},
      {"75Hz", {75}},
      {"100Hz", {100}},
      {"120Hz", {120}},
      {"140.17Hz", {2 * kVgaHz}},
      {"144Hz", {144}},
      {"165Hz", {165}},
      {"240Hz", {240}},
      {"VRR48-144Hz", {144, 48}},
  };
  for (const Shown& shown : displays)
    for (VideoSync sync :
         {VideoSync::Auto, VideoSync::Exact, VideoSync::Drop, VideoSync::Blend, VideoSync::Match})
      benchmark::RegisterBenchmark(
          ("BM_Cadence/" + std::string(shown.name) + "/" + std::string(NameOf(sync))).c_str(),
          Measure, sync, shown.display)
          ->Unit(benchmark::kMicrosecond);
  return 0;
}();

}  // namespace
}  // namespace tatitati
