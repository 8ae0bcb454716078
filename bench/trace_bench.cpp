#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "machine/trace.h"

namespace tatitati {
namespace {

struct CountingOutput final : TraceOutput {
  std::size_t bytes = 0;
  void Write(std::string_view piece) override {
    benchmark::DoNotOptimize(piece.data());
    bytes += piece.size();
  }
};

// The trace's commonest lines, in the proportions of a run: per retrace one WaitRetrace and
// about 58 DrawLine (the cube's edges and the 46 lines that clear its box), now and then a
// MoveBytes.
constexpr int kLinesPerRetrace = 58;

void BM_TraceRetraceOfLines(benchmark::State& state) {
  CountingOutput out;
  Trace trace(out);
  int64_t t = 0;
  for (auto _ : state) {
    for (uint16_t i = 0; i < kLinesPerRetrace; ++i) {
      trace.Begin(t, "DrawLine")
          .Int("x1", 222)
          .Int("y1", 118 + i)
          .Int("x2", 266)
          .Int("y2", 118 + i)
          .Int("colour", 0)
          .Name("segment", Segment::Video);
    }
    trace.Begin(t, "MoveBytes")
        .Far("from", Segment::Warp + 320)
        .Far("to", Segment::Video + 0)
        .Int("count", 63680);
    trace.Begin(t, "WaitRetrace").Hex("vram", 0x0badf00du).Hex("palette", 0x1234abcdu);
    t += 14'368'000;
  }
  trace.Flush();
  state.SetItemsProcessed(state.iterations() * (kLinesPerRetrace + 2));
  state.SetBytesProcessed(static_cast<int64_t>(out.bytes));
}
BENCHMARK(BM_TraceRetraceOfLines);

// The peer: the same bytes by fmt::format_to into one growing buffer, handed on in the same
// large pieces.
void BM_TraceRetraceOfLinesFmt(benchmark::State& state) {
  CountingOutput out;
  fmt::memory_buffer buffer;
  int64_t t = 0;
  for (auto _ : state) {
    auto it = std::back_inserter(buffer);
    for (int i = 0; i < kLinesPerRetrace; ++i) {
      it = fmt::format_to(it,
                          "{{\"t\":{},\"op\":\"DrawLine\",\"x1\":222,\"y1\":{},\"x2\":266,"
                          "\"y2\":{},\"colour\":0,\"segment\":\"video\"}}\n",
                          WholeMicroseconds(t), 118 + i, 118 + i);
    }
    it = fmt::format_to(it,
                        "{{\"t\":{},\"op\":\"MoveBytes\",\"from\":\"warp:{}\",\"to\":\"video:{}\","
                        "\"count\":{}}}\n",
                        WholeMicroseconds(t), 320, 0, 63680);
    fmt::format_to(
        it, "{{\"t\":{},\"op\":\"WaitRetrace\",\"vram\":\"{:08x}\",\"palette\":\"{:08x}\"}}\n",
        WholeMicroseconds(t), 0x0badf00du, 0x1234abcdu);
    if (buffer.size() >= (1u << 20)) {
      out.Write({buffer.data(), buffer.size()});
      buffer.clear();
    }
    t += 14'368'000;
  }
  out.Write({buffer.data(), buffer.size()});
  state.SetItemsProcessed(state.iterations() * (kLinesPerRetrace + 2));
  state.SetBytesProcessed(static_cast<int64_t>(out.bytes));
}
BENCHMARK(BM_TraceRetraceOfLinesFmt);

}  // namespace
}  // namespace tatitati
