/*
 * Checks that SinCos returns the correctly rounded sine and cosine, with MPFR as the reference.
 * Each test builds a list of arguments and CountMismatches runs both on it, comparing the two
 * results exactly rather than within a tolerance. The arguments stay below 8 in magnitude, apart
 * from those that must be refused.
 */
#include "cube/extended_trig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "cube_test_support.h"

namespace tatitati {
namespace {

using cube_test::Ext;
using cube_test::FromMpfr;
using cube_test::kTop;
using cube_test::Mpfr;
using cube_test::ToMpfr;

// MPFR's sine and cosine at 64 bits, rounded to nearest, are correctly rounded.
SineCosine Reference(const Extended& x) {
  // 64 bits is the width of an Extended's significand, so the results are rounded once, straight
  // to the precision under test.
  Mpfr arg(64), sine(64), cosine(64);
  ToMpfr(x, arg.get());
  mpfr_sin_cos(sine.get(), cosine.get(), arg.get(), MPFR_RNDN);
  return {FromMpfr(sine.get()), FromMpfr(cosine.get())};
}

int CountMismatches(const std::vector<Extended>& arguments) {
  int mismatches = 0;
  for (const Extended& x : arguments) {
    const SineCosine ours = SinCos(x);
    const SineCosine reference = Reference(x);
    if (ours.sine == reference.sine && ours.cosine == reference.cosine) continue;
    // Only the first ten are reported, but all are counted for the caller's check.
    if (++mismatches <= 10) {
      ADD_FAILURE() << std::hex << x.significand << std::dec << "e" << x.exponent
                    << (x.negative ? " negative" : "");
    }
  }
  return mismatches;
}

TEST(ExtendedTrigTest, CorrectlyRoundedForRandomArguments) {
  std::mt19937_64 random(11);
  std::vector<Extended> arguments;
  for (int i = 0; i < 20000; ++i) {
    const auto exponent = static_cast<int32_t>(random() % 48) - 45;  // 2^-45 up to 8
    arguments.push_back(Ext(random() | kTop, exponent, (random() & 1) != 0));
  }
  EXPECT_EQ(CountMismatches(arguments), 0);
}

// Arguments next to the multiples of pi/2 below 8, where the reduced argument is smallest and
// the sine or cosine comes out tiny: the nearest extended values and, with the precision of a
// Real6, the nearest 40-bit values.
TEST(ExtendedTrigTest, CorrectlyRoundedNearMultiplesOfHalfPi) {
  std::vector<Extended> arguments;
  // 5 * pi/2 is about 7.85, and the next multiple is already past 8.
  for (unsigned k = 1; k <= 5; ++k) {
    // The multiple is worked out with 256 bits and cut to 64 only at the end, so the earlier steps
    // cannot shift the nearest value.
    Mpfr exact(256), multiple(64);
    mpfr_const_pi(exact.get(), MPFR_RNDN);
    mpfr_mul_ui(exact.get(), exact.get(), k, MPFR_RNDN);
    mpfr_div_2ui(exact.get(), exact.get(), 1, MPFR_RNDN);
    mpfr_set(multiple.get(), exact.get(), MPFR_RNDN);
    const Extended nearest = FromMpfr(multiple.get());
    for (int64_t step = -500; step <= 500; ++step) {
      for (const uint64_t unit : {uint64_t{1}, uint64_t{1} << 24}) {
        // With a unit of 2^24 the low 24 bits are cleared, leaving 40. A negative step becomes a
        // huge unsigned number, but the sum wraps round to base minus the distance.
        const uint64_t base = nearest.significand & ~(unit - 1);
        arguments.push_back(Ext(base + static_cast<uint64_t>(step) * unit, nearest.exponent));
      }
    }
  }
  EXPECT_EQ(CountMismatches(arguments), 0);
}

TEST(ExtendedTrigTest, ExactAtZeroAndTinyArguments) {
  const Extended one = Extended::FromInt(1);
  EXPECT_EQ(SinCos(Extended{}).sine, Extended{});
  EXPECT_EQ(SinCos(Extended{}).cosine, one);
  EXPECT_EQ(SinCos(Ext(0, 0, true)).sine, Ext(0, 0, true));
  // At 2^-41 the sine differs from x by about 2^-85 of it, far less than half a step, so it rounds
  // to x and the cosine to 1.
  EXPECT_EQ(CountMismatches({Ext(kTop, -41), Ext(~uint64_t{0}, -41, true), Ext(kTop, -40),
                             Ext(kTop | 12345, -100), Ext(~uint64_t{0}, -16000)}),
            0);
}

TEST(ExtendedTrigTest, RefusesArgumentsBeyondEight) {
  // The largest value below 8, 8 - 2^-61, is still accepted.
  EXPECT_NO_THROW(SinCos(Ext(~uint64_t{0}, 2)));
  EXPECT_THROW(SinCos(Extended::FromInt(8)), std::logic_error);
  EXPECT_THROW(SinCos(Extended::FromInt(-100)), std::logic_error);
}

}  // namespace
}  // namespace tatitati
