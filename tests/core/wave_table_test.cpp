// The warp's wave tables, WaveSine[i] = round(256 sin 3i degrees) and WaveCosine[i] =
// i div 2 - round(256 cos 4i degrees), are computed in the cube engine's integer extended reals:
// they must be the exact values rounded, whatever the host's floating point does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "cube_test_support.h"
#include "intro/warp_frame.h"
#include "test_support.h"

namespace tatitati {
namespace {

using cube_test::Mpfr;

struct WaveTables {
  WaveTable sine, cosine;
};

// The tables as the warp scene builds them, taken before its first sample.
WaveTables TablesOfAWarp() {
  static const Profile clock = [] {
    Profile p = testing::Instant();
    p.cost[static_cast<std::size_t>(Work::WarpSample)] = 1;
    return p;
  }();
  const std::unique_ptr<Machine> pc = testing::MakeMachine(clock);
  Demo demo(*pc);
  demo.SetVideoMode(0x13);
  pc->StopAt(0);
  try {
    demo.WarpScene();
  } catch (const RunStopped&) {
  }
  return {demo.WaveSine, demo.WaveCosine};
}

// 256 sin(degrees) or 256 cos(degrees) to 256 bits, and its distance from the nearest half.
struct ExactWave {
  long rounded;
  double from_half;
};

ExactWave Exact(int degrees, bool cosine) {
  Mpfr value(256), fraction(256);
  mpfr_const_pi(value.get(), MPFR_RNDN);
  mpfr_mul_si(value.get(), value.get(), degrees, MPFR_RNDN);
  mpfr_div_si(value.get(), value.get(), 180, MPFR_RNDN);
  (cosine ? mpfr_cos : mpfr_sin)(value.get(), value.get(), MPFR_RNDN);
  mpfr_mul_si(value.get(), value.get(), 256, MPFR_RNDN);
  mpfr_frac(fraction.get(), value.get(), MPFR_RNDN);  // in (-1, 1), the sign of the value
  mpfr_abs(fraction.get(), fraction.get(), MPFR_RNDN);
  mpfr_sub_d(fraction.get(), fraction.get(), 0.5, MPFR_RNDN);
  return {mpfr_get_si(value.get(), MPFR_RNDN), std::abs(mpfr_get_d(fraction.get(), MPFR_RNDN))};
}

// Each entry is the exact value rounded to nearest. None is a tie, nor can be: 256 sin x at a
// whole number of degrees is rational only where sin x is 0, ±1/2 or ±1 (Niven), and then it is a
// whole number. The nearest any entry comes to a half is 0.0086, far beyond the 2^-50 within
// which the extended reals compute it, so no correct computation can round otherwise.
TEST(WaveTables, AreTheExactValuesRoundedToNearestFarFromAHalf) {
  const WaveTables tables = TablesOfAWarp();
  double nearest_half = 1;
  for (int i = 0; i <= 179; ++i) {
    const ExactWave sine = Exact(3 * i, false);
    const ExactWave cosine = Exact(4 * i, true);
    EXPECT_EQ(tables.sine[i], sine.rounded) << "sine " << i;
    EXPECT_EQ(tables.cosine[i], i / 2 - cosine.rounded) << "cosine " << i;
    nearest_half = std::min({nearest_half, sine.from_half, cosine.from_half});
  }
  EXPECT_GT(nearest_half, 0.008);
  EXPECT_LT(nearest_half, 0.009) << "the margin above is the one that holds";
}

// The tables are built without the host's floating point: its rounding mode (which std::lrint
// and the maths library follow) changes nothing.
TEST(WaveTables, IgnoreTheHostsRoundingMode) {
  const WaveTables reference = TablesOfAWarp();
  const int saved = std::fegetround();
  for (const auto& [mode, name] :
       {std::pair{FE_UPWARD, "upward"}, std::pair{FE_DOWNWARD, "downward"},
        std::pair{FE_TOWARDZERO, "toward zero"}}) {
    ASSERT_EQ(std::fesetround(mode), 0) << name;
    const WaveTables tables = TablesOfAWarp();
    std::fesetround(saved);
    EXPECT_EQ(tables.sine, reference.sine) << name;
    EXPECT_EQ(tables.cosine, reference.cosine) << name;
  }
}

}  // namespace
}  // namespace tatitati
