#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <cstring>
#include <vector>

#include "machine/crc32.h"

namespace tatitati {
namespace {

// One screen of video memory, the size the trace checksums at every retrace.
constexpr std::size_t kScreen = 64000;

std::vector<uint8_t> Screen() {
  std::vector<uint8_t> bytes(kScreen);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 320);
  return bytes;
}

void BM_Crc32Screen(benchmark::State& state) {
  const auto screen = Screen();
  for (auto _ : state) benchmark::DoNotOptimize(Crc32(screen.data(), screen.size()));
  state.SetBytesProcessed(state.iterations() * kScreen);
}
BENCHMARK(BM_Crc32Screen);

// The peer: libdeflate called directly, without the project's function around it.
void BM_Crc32ScreenLibdeflate(benchmark::State& state) {
  const auto screen = Screen();
  for (auto _ : state) benchmark::DoNotOptimize(libdeflate_crc32(0, screen.data(), screen.size()));
  state.SetBytesProcessed(state.iterations() * kScreen);
}
BENCHMARK(BM_Crc32ScreenLibdeflate);

// The browser's table CRC, on the native processor.
void BM_Crc32ScreenPortable(benchmark::State& state) {
  const auto screen = Screen();
  for (auto _ : state) benchmark::DoNotOptimize(Crc32Portable(screen.data(), screen.size()));
  state.SetBytesProcessed(state.iterations() * kScreen);
}
BENCHMARK(BM_Crc32ScreenPortable);

// What reading the same bytes once costs at the least: a copy of them.
void BM_MemcpyScreen(benchmark::State& state) {
  const auto screen = Screen();
  std::vector<uint8_t> copy(kScreen);
  for (auto _ : state) {
    std::memcpy(copy.data(), screen.data(), kScreen);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kScreen);
}
BENCHMARK(BM_MemcpyScreen);

}  // namespace
}  // namespace tatitati
