/*
 * Checks the rotation matrix built from three whole-degree angles: exactly at zero, to six
 * decimals at the second frame's angles, and against a product of three double-precision turns
 * over a grid of angles. The fixture builds the angle tables once per test, and BuildAt then sets
 * the angles and rebuilds the matrix from them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "cube/cube_engine.h"

namespace tatitati {
namespace {

class CubeMatrixTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildAngleTables(state_); }

  void BuildAt(int a, int b, int c) {
    state_.angleA = static_cast<int16_t>(a);
    state_.angleB = static_cast<int16_t>(b);
    state_.angleC = static_cast<int16_t>(c);
    BuildRotationMatrix(state_);
  }

  std::array<Real6, 9> Entries() const {
    return {state_.m11, state_.m12, state_.m13, state_.m21, state_.m22,
            state_.m23, state_.m31, state_.m32, state_.m33};
  }

  CubeState state_;
};

// Exact: a Real6 carries 40 significant bits, which fit a double's 53. The value 1 has significand
// 2^63 and exponent 0, so ldexp scales it by 2^-63.
double ToDouble(Real6 r) {
  const Extended e = r.ToExtended();
  if (e.IsZero()) return 0;
  return std::ldexp(static_cast<double>(e.significand), e.exponent - 63) * (e.negative ? -1 : 1);
}

TEST_F(CubeMatrixTest, AllAnglesZeroGiveTheIdentity) {
  BuildAt(0, 0, 0);
  const Real6 one = Real6::Round(Extended::FromInt(1));
  const std::array<Real6, 9> expected = {one, {}, {}, {}, one, {}, {}, {}, one};
  EXPECT_EQ(Entries(), expected);
}

TEST_F(CubeMatrixTest, SecondFrameAngles) {
  BuildAt(1, 2, 3);
  const double expected[9] = {0.997989, 0.052912, 0.034894, 0.052328, 0.998477,
                              0.017452, 0.035765, 0.015591, 0.999239};
  const std::array<Real6, 9> entries = Entries();
  // The expected values are written to six decimals, hence half a unit of the sixth.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(ToDouble(entries[i]), expected[i], 5e-7) << i;
}

TEST_F(CubeMatrixTest, M23IsSinTableEntryOfAngleA) {
  for (int a = 0; a < 360; ++a) {
    // B and C change along with A, so a dependence of m23 on either would show. The comparison is
    // bit for bit: the entry must arrive without further rounding.
    BuildAt(a, (7 * a + 5) % 360, (11 * a + 3) % 360);
    ASSERT_EQ(state_.m23, state_.sinTable[a]) << a;
  }
}

// The stored entries, with m12, m13 and m23 negated, form Ry(-B) * Rx(A) * Rz(C).
TEST_F(CubeMatrixTest, StandsForTheThreeTurns) {
  using Matrix = std::array<std::array<double, 3>, 3>;
  const auto multiply = [](const Matrix& p, const Matrix& q) {
    Matrix r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) r[i][j] += p[i][k] * q[k][j];
    return r;
  };
  for (int a = 0; a < 360; a += 7) {
    for (int b = 0; b < 360; b += 13) {
      const int c = (a + 2 * b + 1) % 360;
      BuildAt(a, b, c);
      const double ra = a * std::numbers::pi / 180, rb = -b * std::numbers::pi / 180,
                   rc = c * std::numbers::pi / 180;
      const Matrix rx = {
          {{1, 0, 0}, {0, std::cos(ra), -std::sin(ra)}, {0, std::sin(ra), std::cos(ra)}}};
      const Matrix ry = {
          {{std::cos(rb), 0, std::sin(rb)}, {0, 1, 0}, {-std::sin(rb), 0, std::cos(rb)}}};
      const Matrix rz = {
          {{std::cos(rc), -std::sin(rc), 0}, {std::sin(rc), std::cos(rc), 0}, {0, 0, 1}}};
      const Matrix expected = multiply(ry, multiply(rx, rz));
      // RotateVertex subtracts the m12, m13 and m23 products, so their signs are flipped here to
      // get a plain matrix that multiplies a column (x, y, z).
      const Matrix stored = {{{ToDouble(state_.m11), -ToDouble(state_.m12), -ToDouble(state_.m13)},
                              {ToDouble(state_.m21), ToDouble(state_.m22), -ToDouble(state_.m23)},
                              {ToDouble(state_.m31), ToDouble(state_.m32), ToDouble(state_.m33)}}};
      // The tolerance leaves room for 40-bit angles and entries: sinTable[360] alone is about
      // 3e-12 away from 0.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          ASSERT_NEAR(stored[i][j], expected[i][j], 1e-11) << a << " " << b << " " << c;
    }
  }
}

}  // namespace
}  // namespace tatitati
