#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "host/record/scale.h"
#include "look/crt_look.h"
#include "machine/display.h"

namespace tatitati {
namespace {

// One frame through the VGA monitor's look at a window's size, beside a plain copy of the same
// number of output pixels (the least any drawing of that size costs).
void BM_CrtLookFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint8_t> indices(kScreenBytes), palette(kPaletteBytes);
  for (int i = 0; i < kScreenBytes; ++i) indices[i] = static_cast<uint8_t>(i * 7 + i / 320);
  for (int i = 0; i < kPaletteBytes; ++i) palette[i] = static_cast<uint8_t>(i * 5 % 64);
  CrtLook look(w, h);
  std::vector<uint32_t> out(static_cast<std::size_t>(w) * h);
  for (auto _ : state) {
    look.Draw(indices.data(), palette.data(), out.data(), w);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_CrtLookFrame)->Args({1280, 960})->Args({960, 720})->Args({1600, 1200});

// A frame of the look turned into 4:2:0 Y'CbCr, as a recording with the look stores it.
void BM_XrgbToYuv420(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint8_t> indices(kScreenBytes), palette(kPaletteBytes);
  for (int i = 0; i < kScreenBytes; ++i) indices[i] = static_cast<uint8_t>(i * 7 + i / 320);
  for (int i = 0; i < kPaletteBytes; ++i) palette[i] = static_cast<uint8_t>(i * 5 % 64);
  CrtLook look(w, h);
  std::vector<uint32_t> xrgb(static_cast<std::size_t>(w) * h);
  look.Draw(indices.data(), palette.data(), xrgb.data(), w);
  std::vector<uint8_t> luma(static_cast<std::size_t>(w) * h), cb(luma.size() / 4), cr(cb.size());
  uint8_t* const planes[3] = {luma.data(), cb.data(), cr.data()};
  const int strides[3] = {w, w / 2, w / 2};
  for (auto _ : state) {
    XrgbToYuv420(xrgb.data(), w, h, w, planes, strides);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_XrgbToYuv420)->Args({960, 720});

void BM_CopyOfTheSamePixels(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0)) * state.range(1);
  std::vector<uint32_t> from(n, 0x123456), to(n);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n * sizeof(uint32_t));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_CopyOfTheSamePixels)->Args({1280, 960});

}  // namespace
}  // namespace tatitati
