/*
 * Pins the generator's draws and the seed it leaves behind, since the same seed must replay the
 * same cube.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cube/cube_engine.h"

namespace tatitati {
namespace {

TEST(CubeRandomTest, FirstDrawsFromSeedZero) {
  uint32_t seed = 0;
  EXPECT_EQ(RandomBelow(seed, 95), 0);
  EXPECT_EQ(seed, 1u);
  EXPECT_EQ(RandomBelow(seed, 95), 2);
  EXPECT_EQ(seed, 0x08088406u);
  std::vector<uint16_t> next;
  // With the 0 and 2 above, these are frame 0's scales less 150: 231 is 150 + 81.
  for (int i = 0; i < 6; ++i) next.push_back(RandomBelow(seed, 95));
  EXPECT_EQ(next, (std::vector<uint16_t>{81, 19, 25, 63, 30, 15}));
}

TEST(CubeRandomTest, BelowZeroIsZeroAndStillAdvances) {
  uint32_t seed = 0;
  EXPECT_EQ(RandomBelow(seed, 0), 0);
  EXPECT_EQ(seed, 1u);
}

}  // namespace
}  // namespace tatitati
