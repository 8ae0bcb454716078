/*
 * Checks Real6, a 48-bit floating-point number, against Extended, which has a 64-bit significand.
 * Hand-picked values test how Round drops the low 24 bits and where the exponent range ends, and
 * fixed bit patterns test the layout. Seeded random values then test that loading is exact and
 * that TimesInt16 agrees with the general product.
 */
#include "cube/real6.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>

#include "cube_test_support.h"

namespace tatitati {
namespace {

using cube_test::Ext;
using cube_test::kTop;

constexpr uint64_t kHalfUnit = uint64_t{1} << 23;  // half a unit in a Real6's last place
// Bit 24 of the significand is the last one a Real6 keeps, which leaves it 40 bits.
constexpr uint64_t kUnit = uint64_t{1} << 24;

TEST(Real6Test, RoundsToNearestTiesAwayFromZero) {
  struct Case {
    const char* name;
    Extended value;
    Extended expected;
  };
  // In the carry case 2^64 - 2^23 plus half a unit is 2^64, so the significand becomes kTop and
  // the exponent 1. The cases at -129 show that the range counts after rounding: one has no low
  // bits to round up and becomes 0, the other reaches 2^-128.
  const Case cases[] = {
      {"1 + 2^-40 is a tie and goes up", Ext(kTop | kHalfUnit, 0), Ext(kTop | kUnit, 0)},
      {"-(1 + 2^-40) goes away from zero", Ext(kTop | kHalfUnit, 0, true),
       Ext(kTop | kUnit, 0, true)},
      {"1 + 2^-41 goes down", Ext(kTop | kHalfUnit / 2, 0), Ext(kTop, 0)},
      {"just below the tie goes down", Ext(kTop | (kHalfUnit - 1), 0), Ext(kTop, 0)},
      {"a tie above an odd unit goes up too", Ext(kTop | kUnit | kHalfUnit, 0),
       Ext(kTop | 2 * kUnit, 0)},
      {"2 - 2^-40 carries into the exponent", Ext(~uint64_t{0} << 23, 0), Ext(kTop, 1)},
      {"1 stays", Ext(kTop, 0), Ext(kTop, 0)},
      {"2^-128 is the smallest", Ext(kTop, -128), Ext(kTop, -128)},
      {"below 2^-128 becomes 0", Ext(~uint64_t{0} << 24, -129), Extended{}},
      {"rounding up to 2^-128 keeps it", Ext(~uint64_t{0}, -129), Ext(kTop, -128)},
      {"-0 becomes 0", Ext(0, 0, true), Extended{}},
      {"the largest", Ext(~uint64_t{0} << 24, 126), Ext(~uint64_t{0} << 24, 126)},
  };
  for (const Case& c : cases) EXPECT_EQ(Real6::Round(c.value).ToExtended(), c.expected) << c.name;
}

TEST(Real6Test, FailsAt2To127) {
  // Below 2^127 before rounding, but the tie carries it there.
  EXPECT_THROW(Real6::Round(Ext(~uint64_t{0} << 23, 126)), std::logic_error);
  EXPECT_THROW(Real6::Round(Ext(kTop, 127, true)), std::logic_error);
}

TEST(Real6Test, HoldsExponentByteFractionAndSign) {
  EXPECT_EQ(Real6().bits(), 0u);
  EXPECT_EQ(Real6::Round(Extended::FromInt(1)).bits(), 0x81u);
  // -3 is -1.5 * 2^1: sign in bit 47, the .5 in bit 46, exponent byte 0x81 + 1.
  EXPECT_EQ(Real6::Round(Extended::FromInt(-3)).bits(), 0x800000000082ull | (uint64_t{1} << 46));
}

TEST(Real6Test, LoadsExactly) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 10000; ++i) {
    const Real6 r = Real6::FromBits(random() | 1);  // any exponent byte but 0
    const Extended e = r.ToExtended();
    EXPECT_EQ(e.significand & (kUnit - 1), 0u);
    ASSERT_EQ(Real6::Round(e), r);
  }
}

// The exact product with a 16-bit integer is the general extended product, zero signs
// included: every exponent byte, significands with few or many bits, the integers' edges.
TEST(Real6Test, TimesInt16IsTheExtendedProduct) {
  std::mt19937_64 random(3);
  const int16_t edges[] = {0, 1, -1, 10, -10, 150, 244, 32767, -32768, -32767, 16384, -255};
  for (int i = 0; i < 300'000; ++i) {
    uint64_t fraction = random();
    if (i % 3 == 0) fraction &= random() & random();  // few bits
    if (i % 5 == 0) fraction = ~uint64_t{0};
    const uint64_t exponent_byte = random() % 255 + 1;
    const Real6 r = i % 50 == 0 ? Real6() : Real6::FromBits((fraction << 8) | exponent_byte);
    // Zero values of r meet only edges, as their i is even. Odd i shift by 0 to 63, which mixes
    // small integers with full 16-bit ones.
    const int16_t k = i % 2 == 0 ? edges[random() % std::size(edges)]
                                 : static_cast<int16_t>(random() >> (random() % 64));
    ASSERT_EQ(r.TimesInt16(k), r.ToExtended() * Extended::FromInt(k))
        << std::hex << r.bits() << " * " << std::dec << k;
  }
}

}  // namespace
}  // namespace tatitati
