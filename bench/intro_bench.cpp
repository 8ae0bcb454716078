#include <benchmark/benchmark.h>

#include "machine/trace.h"
#include "run/intro_run.h"

namespace tatitati {
namespace {

struct NullOutput final : TraceOutput {
  void Write(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
};

// The whole intro, headless on the default profile; "x_realtime" is its virtual length over the
// time it took.
void Run(benchmark::State& state, bool traced) {
  NullOutput out;
  Ticks virtual_length = 0;
  for (auto _ : state) {
    Trace trace(out);
    RunSetup setup;
    setup.trace = traced ? &trace : nullptr;
    virtual_length = RunIntro(setup).end_time;
  }
  state.counters["x_realtime"] =
      benchmark::Counter(Seconds(virtual_length) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["virtual_s"] = Seconds(virtual_length);
}

void BM_WholeIntroHeadless(benchmark::State& state) {
  Run(state, false);
}
void BM_WholeIntroTraced(benchmark::State& state) {
  Run(state, true);
}
BENCHMARK(BM_WholeIntroHeadless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeIntroTraced)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tatitati
