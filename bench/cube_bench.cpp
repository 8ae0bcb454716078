#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "cube/cube_engine.h"

namespace tatitati {
namespace {

constexpr std::array<int16_t, 24> kCorners = {-10, -10, -10, 10,  -10, -10, 10, 10,
                                              -10, -10, 10,  -10, -10, -10, 10, 10,
                                              -10, 10,  10,  10,  10,  -10, 10, 10};

// One frame of the greets scene's cube: the matrix, then for each of the eight corners a random
// scale, the turn and the projection; the angles advance as in the scene.
void BM_CubeFrame(benchmark::State& state) {
  CubeState cube;
  BuildAngleTables(cube);
  std::array<uint8_t, 48> table{};
  for (int i = 0; i < 24; ++i) {
    table[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(kCorners[i]));
    table[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(kCorners[i]) >> 8);
  }
  LoadCubeModel(cube, table.data());
  uint32_t seed = 0;
  std::array<int16_t, 8> sx{}, sy{};
  for (auto _ : state) {
    BuildRotationMatrix(cube);
    for (int i = 0; i < 8; ++i) {
      cube.scale = static_cast<int16_t>(150 + RandomBelow(seed, 95));
      Real6 rx, ry, rz;
      RotateVertex(cube, cube.modelX[i], cube.modelY[i], cube.modelZ[i], rx, ry, rz);
      ProjectVertex(cube, rx, ry, rz, sx[i], sy[i]);
    }
    benchmark::DoNotOptimize(sx);
    benchmark::DoNotOptimize(sy);
    cube.angleA = static_cast<int16_t>((cube.angleA + 1) % 360);
    cube.angleB = static_cast<int16_t>((cube.angleB + 2) % 360);
    cube.angleC = static_cast<int16_t>((cube.angleC + 3) % 360);
  }
}
BENCHMARK(BM_CubeFrame);

void BM_BuildAngleTables(benchmark::State& state) {
  CubeState cube;
  for (auto _ : state) {
    BuildAngleTables(cube);
    benchmark::DoNotOptimize(cube.sinTable);
    benchmark::DoNotOptimize(cube.cosTable);
  }
}
BENCHMARK(BM_BuildAngleTables)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tatitati
