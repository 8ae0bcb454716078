#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "cube/cube_engine.h"
#include "cube_test_support.h"

namespace tatitati {
namespace {

using cube_test::FromMpfr;
using cube_test::Mpfr;
using cube_test::ToMpfr;

class CubeTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildAngleTables(state_); }
  CubeState state_;
};

double ToDouble(Real6 r) {
  const Extended e = r.ToExtended();
  if (e.IsZero()) return 0;
  return std::ldexp(static_cast<double>(e.significand), e.exponent - 63) * (e.negative ? -1 : 1);
}

// The whole build done again with MPFR: pi/180 at 64 bits, i times it at 64 bits, that rounded
// to 40 bits (nearest, ties away), its sine and cosine at 64 bits, each rounded to 40 bits.
// Also checks that rounding the exact sine and cosine straight to 40 bits agrees.
TEST_F(CubeTablesTest, All722EntriesMatchMpfr) {
  Mpfr pi(256), degree(64), radians64(64), radians(40), sine64(64), cosine64(64), sine(40),
      cosine(40), sine_direct(40), cosine_direct(40), entry(64);
  mpfr_const_pi(pi.get(), MPFR_RNDN);
  mpfr_div_ui(degree.get(), pi.get(), 180, MPFR_RNDN);
  const Extended degree_bits = FromMpfr(degree.get());
  EXPECT_EQ(degree_bits.significand, 0x8EFA351294E9C8AEull);
  EXPECT_EQ(degree_bits.exponent, -6);

  for (unsigned i = 0; i <= 360; ++i) {
    mpfr_mul_ui(radians64.get(), degree.get(), i, MPFR_RNDN);
    mpfr_round_nearest_away(mpfr_set, radians.get(), radians64.get());
    mpfr_sin_cos(sine64.get(), cosine64.get(), radians.get(), MPFR_RNDN);
    mpfr_round_nearest_away(mpfr_set, sine.get(), sine64.get());
    mpfr_round_nearest_away(mpfr_set, cosine.get(), cosine64.get());
    mpfr_round_nearest_away(mpfr_sin, sine_direct.get(), radians.get());
    mpfr_round_nearest_away(mpfr_cos, cosine_direct.get(), radians.get());

    ToMpfr(state_.sinTable[i].ToExtended(), entry.get());
    EXPECT_TRUE(mpfr_equal_p(entry.get(), sine.get())) << "sinTable[" << i << "]";
    EXPECT_TRUE(mpfr_equal_p(sine.get(), sine_direct.get())) << "sine " << i;
    ToMpfr(state_.cosTable[i].ToExtended(), entry.get());
    EXPECT_TRUE(mpfr_equal_p(entry.get(), cosine.get())) << "cosTable[" << i << "]";
    EXPECT_TRUE(mpfr_equal_p(cosine.get(), cosine_direct.get())) << "cosine " << i;
  }
}

// The entries that are mathematically 0 hold the sine or cosine of the rounded angle.
TEST_F(CubeTablesTest, TinyEntriesNearMultiplesOfNinetyDegrees) {
  EXPECT_NEAR(ToDouble(state_.cosTable[90]), 7.44e-13, 0.005e-13);
  EXPECT_NEAR(ToDouble(state_.sinTable[180]), 1.49e-12, 0.005e-12);
  EXPECT_NEAR(ToDouble(state_.cosTable[270]), -4.14e-13, 0.005e-13);
  EXPECT_NEAR(ToDouble(state_.sinTable[360]), -2.98e-12, 0.005e-12);
  EXPECT_EQ(state_.sinTable[0], Real6());
  EXPECT_EQ(state_.cosTable[0], Real6::Round(Extended::FromInt(1)));
}

}  // namespace
}  // namespace tatitati
