/*
 * Times the stages of recording apart and then together: scaling a made-up picture to Y'CbCr
 * planes, compressing one as GIF data, and recording the whole intro to a file. The first two
 * reuse buffers set up before the timed loop, so only the stage itself is measured. The last keeps
 * its own clock around the recording call.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "host/record/gif.h"
#include "host/record/recorder.h"
#include "host/record/scale.h"
#include "options/options.h"
#include "run/intro_run.h"

namespace tatitati {
namespace {

// A picture with detail everywhere and a palette of many colours.
struct Picture {
  std::vector<uint8_t> indices = std::vector<uint8_t>(kScreenBytes);
  std::array<uint8_t, kPaletteBytes> palette{};
  Picture() {
    // The sum passes 255 and wraps in the cast, so the indices spread over the whole palette.
    // Pixel 321, column 1 of row 1, gets 0 + 7 + 1 = 8.
    for (int i = 0; i < kScreenBytes; ++i)
      indices[i] = static_cast<uint8_t>((i % kScreenWidth) / 3 + (i / kScreenWidth) * 7 + i % 5);
    // The remainder keeps each component within the VGA's six bits, 0 to 63; byte 2, for example,
    // is 74 % 64 = 10.
    for (int i = 0; i < kPaletteBytes; ++i) palette[i] = static_cast<uint8_t>((i * 37) % 64);
  }
};

void BM_SharpYuvScale960x720(benchmark::State& state) {
  const Picture picture;
  const Placement place = PlacePicture({960, 720}, Aspect::Vga, true, 2);
  SharpYuvScaler scaler(place);
  // Chroma is halved both ways, so each of its planes holds a quarter of the luma's samples; the
  // strides below must match these widths.
  std::vector<uint8_t> y(960 * 720), u(480 * 360), v(480 * 360);
  uint8_t* const planes[3] = {y.data(), u.data(), v.data()};
  const int strides[3] = {960, 480, 480};
  for (auto _ : state) {
    scaler.Scale(picture.indices.data(), picture.palette.data(), planes, strides);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SharpYuvScale960x720);

void BM_GifCompress640x480(benchmark::State& state) {
  const Picture picture;
  const Placement place = PlacePicture({640, 480}, Aspect::Vga, false, 1);
  NearestScaler scaler(place);
  std::vector<uint8_t> scaled(640 * 480), out;
  scaler.ScaleIndices(picture.indices.data(), scaled.data(), 640);
  for (auto _ : state) {
    // Clearing keeps the capacity, so later passes can reuse the memory the first one grew.
    out.clear();
    GifCompress(scaled, 8, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the 307,200 indices going in, not the compressed bytes coming out.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(scaled.size()));
}
BENCHMARK(BM_GifCompress640x480);

// The whole intro on the default machine recorded to a file; the counter "x_real_time" is
// how many times faster than the intro plays. bench/record-vs-ffmpeg sets these beside the
// ffmpeg command line encoding the same frames.
void BM_RecordWholeIntro(benchmark::State& state, const char* name) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("tatitati-record-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  RecordSettings o;
  o.path = (folder / name).string();
  o.quiet = true;
  o.force = true;
  RunSetup setup;
  // A run without recording gives the intro's virtual length, before any timing starts.
  const double virtual_seconds = Seconds(RunIntro(setup).end_time);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (Record(o, setup) != 0) state.SkipWithError("the recording failed");
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Needed because the benchmarks below use manual time: only the span around Record counts. The
    // same span is summed for x_real_time, where 60 virtual seconds recorded in 2 would give 30.
    state.SetIterationTime(took);
    seconds += took;
  }
  state.counters["x_real_time"] =
      virtual_seconds * static_cast<double>(state.iterations()) / seconds;
  // The size has to be read before the folder is removed.
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(o.path)) / 1e6;
  std::filesystem::remove_all(folder);
}
BENCHMARK_CAPTURE(BM_RecordWholeIntro, mp4, "intro.mp4")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_RecordWholeIntro, mkv, "intro.mkv")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_RecordWholeIntro, webm, "intro.webm")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
}  // namespace tatitati
