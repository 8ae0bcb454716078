/*
 * Plays the cube's frame loop from zero angles and a zero seed, then checks where the corners land
 * on screen. RunCubeLoop returns one record per frame; one test pins the first two frames number
 * by number, the other compares 2000 frames with a double-precision reference. One seed runs
 * through the whole loop, so the order of the draws matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "cube/cube_engine.h"
#include "cube_test_support.h"

namespace tatitati {
namespace {

using Points = std::vector<std::pair<int, int>>;

// The angles are those the frame was drawn with, before they advance; scale[i] belongs to
// corners[i].
struct Frame {
  int16_t angleA, angleB, angleC;
  std::array<int16_t, 8> scale;
  Points corners;
};

// The engine calls of the greets scene's cube loop: per frame the matrix, per corner a fresh
// scale, the turn and the projection; then the angles advance.
std::vector<Frame> RunCubeLoop(int frames) {
  CubeState state;
  BuildAngleTables(state);
  state.angleA = state.angleB = state.angleC = 0;
  state.modelPos = 0;
  const auto vertices = cube_test::CubeVertexBytes();
  LoadCubeModel(state, vertices.data());
  uint32_t seed = 0;
  std::vector<Frame> result;
  for (int f = 0; f < frames; ++f) {
    Frame frame{state.angleA, state.angleB, state.angleC, {}, {}};
    BuildRotationMatrix(state);
    for (int i = 0; i < 8; ++i) {
      // One draw per corner gives 150 to 244. The seed carries over, so frame 0 takes draws 1 to 8
      // and frame 1 goes on from the ninth.
      state.scale = static_cast<int16_t>(150 + RandomBelow(seed, 95));
      frame.scale[i] = state.scale;
      Real6 rx, ry, rz;
      RotateVertex(state, state.modelX[i], state.modelY[i], state.modelZ[i], rx, ry, rz);
      int16_t sx, sy;
      ProjectVertex(state, rx, ry, rz, sx, sy);
      frame.corners.emplace_back(sx, sy);
    }
    result.push_back(frame);
    state.angleA = static_cast<int16_t>((state.angleA + 1) % 360);
    state.angleB = static_cast<int16_t>((state.angleB + 2) % 360);
    state.angleC = static_cast<int16_t>((state.angleC + 3) % 360);
  }
  return result;
}

// Frame 0 has the identity matrix and can be followed by hand: corner 2 is (10, 10, -10) at scale
// 231, and 10 * 231 / 190 = 12.16 gives 243 + 12 = 255 and 140 + 12 = 152.
TEST(CubeFramesTest, FirstTwoFrames) {
  const std::vector<Frame> frames = RunCubeLoop(2);
  EXPECT_EQ(frames[0].scale, (std::array<int16_t, 8>{150, 152, 231, 169, 175, 213, 180, 165}));
  EXPECT_EQ(frames[0].corners, (Points{{235, 132},
                                       {251, 132},
                                       {255, 152},
                                       {234, 149},
                                       {235, 132},
                                       {253, 130},
                                       {252, 149},
                                       {235, 148}}));
  EXPECT_EQ(frames[1].scale, (std::array<int16_t, 8>{185, 190, 157, 195, 156, 229, 155, 177}));
  EXPECT_EQ(frames[1].corners, (Points{{234, 130},
                                       {254, 131},
                                       {251, 149},
                                       {233, 150},
                                       {236, 132},
                                       {254, 130},
                                       {250, 148},
                                       {234, 148}}));
}

// Every corner of the 2000 frames lies in the wiped area, and agrees with the same turn and
// projection done plainly in double precision wherever that is not within a hair of a tie.
TEST(CubeFramesTest, AllFramesStayInTheWipedAreaAndFollowTheTurn) {
  const std::vector<Frame> frames = RunCubeLoop(2000);
  int near_ties = 0;
  for (int f = 0; f < 2000; ++f) {
    const Frame& frame = frames[f];
    EXPECT_EQ(frame.angleA, f % 360);
    EXPECT_EQ(frame.angleB, (2 * f) % 360);
    EXPECT_EQ(frame.angleC, (3 * f) % 360);
    for (int i = 0; i < 8; ++i) {
      const auto [sx, sy] = frame.corners[i];
      // A corner is sqrt(300) = 17.32 from the cube's centre, so at scale 244 it projects at most
      // 244 * 17.32 / sqrt(200^2 - 300) = 21.2 off on either axis, rounded 21.
      ASSERT_TRUE(sx >= 222 && sx <= 264 && sy >= 119 && sy <= 161)
          << "frame " << f << " corner " << i << ": " << sx << ", " << sy;
      const auto [qx, qy] = cube_test::ReferenceProjection(i, frame.angleA, frame.angleB,
                                                           frame.angleC, frame.scale[i]);
      // The engine rounds ties to even, std::lround away from zero, so the two may differ by one
      // here.
      if (std::abs(std::abs(qx - std::floor(qx)) - 0.5) < 1e-6 ||
          std::abs(std::abs(qy - std::floor(qy)) - 0.5) < 1e-6) {
        ++near_ties;
        continue;
      }
      EXPECT_EQ(sx, 243 + std::lround(qx)) << "frame " << f << " corner " << i;
      EXPECT_EQ(sy, 140 + std::lround(qy)) << "frame " << f << " corner " << i;
    }
  }
  // Bounds the skip, so that it cannot hide a general mismatch among the 16000 corners.
  EXPECT_LT(near_ties, 20);
}

}  // namespace
}  // namespace tatitati
