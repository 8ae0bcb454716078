/*
 * Checks the steps a cube corner goes through: loading from little-endian words, turning, and
 * projecting to the screen. The model tests need no tables; the projection tests share a fixture
 * that builds the tables first and the matrix from them. The parameterized test feeds
 * ProjectVertex chosen coordinates directly, to reach exact ties and 16-bit wrapping.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "cube/cube_engine.h"
#include "cube_test_support.h"

namespace tatitati {
namespace {

using Corners = std::array<int16_t, 8>;

Real6 R(int32_t value) {
  return Real6::Round(Extended::FromInt(value));
}

TEST(CubeModelTest, LoadsTheEightCornersInTableOrder) {
  const auto bytes = cube_test::CubeVertexBytes();
  CubeState state;
  state.modelPos = 0;
  LoadCubeModel(state, bytes.data());
  EXPECT_EQ(state.modelX, (Corners{-10, 10, 10, -10, -10, 10, 10, -10}));
  EXPECT_EQ(state.modelY, (Corners{-10, -10, 10, 10, -10, -10, 10, 10}));
  EXPECT_EQ(state.modelZ, (Corners{-10, -10, -10, -10, 10, 10, 10, 10}));
  // modelPos counts 16-bit words, not bytes: 8 corners of 3 words each.
  EXPECT_EQ(state.modelPos, 24);
}

// A start at 5 reads entries 5 to 28, so the last z is -28000 and modelPos ends at 29. Since each
// entry holds its own index times -1000, a wrong offset shows in the value.
TEST(CubeModelTest, StartsAtModelPos) {
  std::vector<uint8_t> bytes(2 * 30);
  for (int i = 0; i < 30; ++i) {
    const auto word = static_cast<uint16_t>(-1000 * i);  // entry i holds -1000 * i
    bytes[2 * i] = static_cast<uint8_t>(word);
    bytes[2 * i + 1] = static_cast<uint8_t>(word >> 8);
  }
  CubeState state;
  state.modelPos = 5;
  LoadCubeModel(state, bytes.data());
  EXPECT_EQ(state.modelX[0], -5000);
  EXPECT_EQ(state.modelY[0], -6000);
  EXPECT_EQ(state.modelZ[7], -28000);
  EXPECT_EQ(state.modelPos, 29);
}

class CubeProjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildAngleTables(state_);
    BuildRotationMatrix(state_);  // all angles 0: the identity
  }
  CubeState state_;
};

TEST_F(CubeProjectionTest, IdentityCornerZeroAtScale150) {
  Real6 rx, ry, rz;
  RotateVertex(state_, -10, -10, -10, rx, ry, rz);
  EXPECT_EQ(rx, R(-10));
  EXPECT_EQ(ry, R(-10));
  EXPECT_EQ(rz, R(-10));
  state_.scale = 150;
  int16_t sx = 0, sy = 0;
  ProjectVertex(state_, rx, ry, rz, sx, sy);  // -1500 / 190 = -7.89 -> -8
  EXPECT_EQ(sx, 235);
  EXPECT_EQ(sy, 132);
}

struct ProjectionCase {
  int32_t rx, ry, rz, scale;
  int16_t sx, sy;
};

class CubeProjectionRoundingTest : public CubeProjectionTest,
                                   public ::testing::WithParamInterface<ProjectionCase> {};

TEST_P(CubeProjectionRoundingTest, RoundsToEvenAndKeepsTheLow16Bits) {
  const ProjectionCase& c = GetParam();
  state_.scale = static_cast<int16_t>(c.scale);
  int16_t sx = 0, sy = 0;
  ProjectVertex(state_, R(c.rx), R(c.ry), R(c.rz), sx, sy);
  EXPECT_EQ(sx, c.sx);
  EXPECT_EQ(sy, c.sy);
}

// The first row divides by 200 + 200: 5 * 200 / 400 = 2.5 goes to 2, giving 243 + 2 = 245, where
// rounding away from zero would give 246. In the second, 3.5 goes up to 4, which truncation would
// miss. In the last, scale and divisor are both 200, so the coordinates pass unchanged and sy is
// -32768 + 140 = -32628.
INSTANTIATE_TEST_SUITE_P(Ties, CubeProjectionRoundingTest,
                         ::testing::Values(ProjectionCase{5, -5, 200, 200, 245, 138},  // +-2.5
                                           ProjectionCase{7, -7, 200, 200, 247, 136},  // +-3.5
                                           ProjectionCase{1, -1, 0, 100, 243, 140},    // +-0.5
                                           // 32525 + 243 wraps to -32768
                                           ProjectionCase{32525, -32768, 0, 200, -32768, -32628}));

}  // namespace
}  // namespace tatitati
