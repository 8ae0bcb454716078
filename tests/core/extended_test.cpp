/*
 * Checks the software arithmetic on 80-bit extended numbers: conversion from and to integers, the
 * four operations, their failures and the wide division. Tables of worked cases come first and run
 * on every platform. On x86-64, random operands from OperandSource then go through both the
 * software and the x87 unit, with ToX87 and FromX87 carrying values across, and the results must
 * agree in every bit. The random engines have fixed seeds, so a failure comes back on the next
 * run.
 */
#include "cube/extended.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "cube_test_support.h"

namespace tatitati {
namespace {

using cube_test::Ext;
using cube_test::kTop;

constexpr Extended kOne = Ext(kTop, 0);

TEST(ExtendedTest, IntegersConvertExactly) {
  struct Case {
    int32_t value;
    Extended expected;
  };
  // A value is significand * 2^(exponent - 63), with the significand's top bit set unless the
  // value is zero. So 200 is 0xC8 moved up to the top byte, which reads as 1.5625, times 2^7.
  const Case cases[] = {
      {0, Extended{}},
      {1, kOne},
      {-1, Ext(kTop, 0, true)},
      {200, Ext(0xC8ull << 56, 7)},
      {32767, Ext(0x7FFFull << 49, 14)},
      {-32768, Ext(kTop, 15, true)},
      {INT32_MAX, Ext(0xFFFFFFFEull << 32, 30)},
      {INT32_MIN, Ext(kTop, 31, true)},
  };
  for (const Case& c : cases) EXPECT_EQ(Extended::FromInt(c.value), c.expected) << c.value;
}

struct ArithmeticCase {
  const char* name;
  // A plain function pointer, so that each table row can name its operation. The four wrappers
  // below have this exact signature, whichever way the operators themselves are declared.
  Extended (*op)(const Extended&, const Extended&);
  Extended a, b, expected;
};

Extended Plus(const Extended& a, const Extended& b) {
  return a + b;
}
Extended Minus(const Extended& a, const Extended& b) {
  return a - b;
}
Extended Times(const Extended& a, const Extended& b) {
  return a * b;
}
Extended Over(const Extended& a, const Extended& b) {
  return a / b;
}

// Rounding at the edges: exact ties (to even), carries into the exponent, the exponent gaps of
// 64 and 65 where the bits that decide the rounding come from the smaller operand alone, and
// signed zeros.
TEST(ExtendedTest, RoundsToNearestEven) {
  // From 1 up to 2 neighbouring values are 2^-63 apart, so adding 2^-64 is exactly half a step.
  // Just below 1 they are only 2^-64 apart, which is why the ties in the subtractions sit at 2^-65
  // instead.
  const ArithmeticCase cases[] = {
      {"1 + 2^-64 is a tie, 1 is even", Plus, kOne, Ext(kTop, -64), kOne},
      {"(1 + 2^-63) + 2^-64 ties up to even", Plus, Ext(kTop | 1, 0), Ext(kTop, -64),
       Ext(kTop | 2, 0)},
      {"1 + (2^-64 + 2^-127) is above the tie", Plus, kOne, Ext(kTop | 1, -64), Ext(kTop | 1, 0)},
      {"(2 - 2^-63) + 2^-64 carries into the exponent", Plus, Ext(~uint64_t{0}, 0), Ext(kTop, -64),
       Ext(kTop, 1)},
      {"1 - 2^-65 is a tie between 1 and 1 - 2^-64", Minus, kOne, Ext(kTop, -65), kOne},
      {"1 - 1.5 * 2^-65 goes below the tie", Minus, kOne, Ext(0xC000000000000000ull, -65),
       Ext(~uint64_t{0}, -1)},
      {"1 - (2^-65 + 2^-128) borrows past the tie", Minus, kOne, Ext(kTop | 1, -65),
       Ext(~uint64_t{0}, -1)},
      {"1 - 2^-200 is just below 1", Minus, kOne, Ext(kTop, -200), kOne},
      {"1.5 - 1.5 cancels to +0", Minus, Ext(0xC000000000000000ull, 0),
       Ext(0xC000000000000000ull, 0), Extended{}},
      {"-0 + -0 stays -0", Plus, Ext(0, 0, true), Ext(0, 0, true), Ext(0, 0, true)},
      {"(1 + 2^-63) * 1.5 ties to even", Times, Ext(kTop | 1, 0), Ext(0xC000000000000000ull, 0),
       Ext(0xC000000000000002ull, 0)},
      {"-10 * +0 is -0", Times, Extended::FromInt(-10), Extended{}, Ext(0, 0, true)},
      {"1 / 3 rounds up", Over, kOne, Extended::FromInt(3), Ext(0xAAAAAAAAAAAAAAABull, -2)},
      {"-2 / 3 rounds away", Over, Extended::FromInt(-2), Extended::FromInt(3),
       Ext(0xAAAAAAAAAAAAAAABull, -1, true)},
      {"-1500 / 190", Over, Extended::FromInt(-1500), Extended::FromInt(190),
       Ext(0xFCA1AF286BCA1AF3ull, 2, true)},
  };
  for (const ArithmeticCase& c : cases) EXPECT_EQ(c.op(c.a, c.b), c.expected) << c.name;
}

TEST(ExtendedTest, RoundsToInt32NearestEven) {
  struct Case {
    Extended value;
    int32_t expected;
  };
  const Extended half = Ext(kTop, -1);
  // Ties go to the even integer, not away from zero: 0.5 gives 0, 1.5 and 2.5 both give 2, and
  // -3.5 gives -4. The two neighbours of 1/2 show that the lowest bit of the significand still
  // decides.
  const Case cases[] = {
      {Extended{}, 0},
      {half, 0},
      {-half, 0},
      {Ext(~uint64_t{0}, -2), 0},          // just below 1/2
      {Ext(kTop | 1, -1), 1},              // just above 1/2
      {Ext(0xC000000000000000ull, 0), 2},  // 1.5
      {Ext(0xA000000000000000ull, 1), 2},  // 2.5
      {Ext(0xA000000000000000ull, 1, true), -2},
      {Ext(0xE000000000000000ull, 1, true), -4},  // -3.5
      {Ext(0xFCA1AF286BCA1AF3ull, 2, true), -8},  // -1500 / 190
      {Extended::FromInt(INT32_MAX), INT32_MAX},
      {Extended::FromInt(INT32_MIN), INT32_MIN},
      {Ext(0x8000000080000000ull, 31, true), INT32_MIN},  // -2^31 - 0.5 ties to even
  };
  for (const Case& c : cases) EXPECT_EQ(RoundToInt32(c.value), c.expected) << c.expected;
}

TEST(ExtendedTest, FailsClearlyOutsideZeroAndNormals) {
  const Extended huge = Ext(kTop, Extended::kMaxExponent);
  const Extended tiny = Ext(kTop, Extended::kMinExponent);
  const Extended two = Extended::FromInt(2);
  EXPECT_THROW(kOne / Extended{}, std::logic_error);
  EXPECT_THROW(huge * two, std::logic_error);
  EXPECT_THROW(huge + huge, std::logic_error);
  EXPECT_THROW(tiny / two, std::logic_error);
  // Both operands are in range but their difference is 2^-63 of the smallest normal, which only a
  // denormal could hold.
  EXPECT_THROW(Ext(kTop | 1, Extended::kMinExponent) - tiny, std::logic_error);
  EXPECT_THROW(RoundToInt32(Ext(kTop, 31)), std::logic_error);                   // 2^31
  // In range before rounding, but the tie goes to the even 2^31, one past INT32_MAX. The range
  // therefore has to be judged on the rounded value; on the negative side -2^31 - 0.5 ties to
  // INT32_MIN and is accepted above.
  EXPECT_THROW(RoundToInt32(Ext(0xFFFFFFFF00000000ull, 30)), std::logic_error);  // 2^31 - 0.5
  // The limits themselves are valid results, so the range checks must not refuse the end
  // exponents.
  EXPECT_EQ(huge * kOne, huge);
  EXPECT_EQ(tiny * kOne, tiny);
}

// The divide the division is built on, on this processor (one instruction on x86-64), against
// the compiler's 128-bit division: edges of the quotient's 64 bits and random dividends.
TEST(ExtendedTest, WideDivisionMatchesThePortableOne) {
  struct Case {
    uint64_t high, low, divisor;
  };
  const uint64_t ones = ~uint64_t{0};
  // Every case keeps high below divisor. Otherwise the quotient would need more than 64 bits, and
  // the x86-64 divide instruction traps on that.
  std::vector<Case> cases = {
      {0, 0, 1},
      {0, ones, 1},
      {kTop - 1, ones, kTop},
      {ones - 1, ones, ones},
      {0, 12345, ones},
      {kTop - 1, 0, kTop},
      {0x7FFF, 0, 0x8000},
      {1, 0, 3},
      {ones - 1, 0, ones},
      {kTop, 0, kTop | 1},
      {0x123456789, ones, 0x123456789A},
  };
  std::mt19937_64 random(11);
  for (int i = 0; i < 200'000; ++i) {
    // The shift spreads the divisors over all bit lengths, and the final | 1 keeps them from being
    // zero. Taking the high half modulo the divisor then keeps it below the divisor.
    const uint64_t divisor = random() >> (random() % 64) | 1;
    cases.push_back({random() % divisor, random(), divisor});
  }
  for (const Case& c : cases) {
    uint64_t remainder = 0, expected_remainder = 0;
    const uint64_t quotient = DivideWide(c.high, c.low, c.divisor, remainder);
    ASSERT_EQ(quotient, DivideWidePortable(c.high, c.low, c.divisor, expected_remainder))
        << std::hex << c.high << ":" << c.low << " / " << c.divisor;
    ASSERT_EQ(remainder, expected_remainder) << std::hex << c.high << ":" << c.low;
    // Multiplying back rebuilds the dividend, which would catch an error that both divisions
    // share.
    ASSERT_EQ(MakeUint128(c.high, c.low), Uint128{quotient} * c.divisor + remainder);
  }
}

#if defined(__x86_64__)

// Bit-for-bit comparison with the x87 unit, which rounds its 80-bit results the same way when
// its precision control is at 64 bits (the x86-64 default).

long double ToX87(const Extended& e) {
  // The x87 format keeps the sign in bit 15 and the exponent with 16383 added below it: 1 becomes
  // 0x3FFF and -2 becomes 0xC000. Zero needs an exponent field of 0, whatever its sign.
  const uint16_t sign_exponent =
      static_cast<uint16_t>((e.negative ? 0x8000 : 0) | (e.IsZero() ? 0 : e.exponent + 16383));
  // Only ten bytes carry the value, while a long double takes up 16 here; the padding stays zero.
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &e.significand, 8);
  std::memcpy(bytes + 8, &sign_exponent, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Zero or normal, as the operands below always give.
Extended FromX87(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  uint64_t significand;
  uint16_t sign_exponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&sign_exponent, bytes + 8, 2);
  const bool negative = (sign_exponent & 0x8000) != 0;
  // Zero is told by its significand alone and given exponent 0, since unbiasing its field would
  // give -16383. The sign is kept so that -0 can be compared.
  if (significand == 0) return Extended{0, 0, negative};
  return Extended{significand, (sign_exponent & 0x7FFF) - 16383, negative};
}

// Operands that reach the hard cases often: significands with long runs of ones or zeros at
// the bottom (carries, exact ties), few significant bits (ties in products), values next to
// powers of two (a borrow that renormalises), and exponent gaps around 0, 1, 63..66 and 128
// as well as random ones.
class OperandSource {
 public:
  // Picks one of several bit patterns, then shifts it up until the top bit is set, giving a normal
  // number with the given exponent and a random sign. The last three of the ten draws are plain
  // random bits.
  Extended Significant(int32_t exponent) {
    uint64_t s;
    switch (Below(10)) {
      case 0:
        s = kTop;
        break;
      case 1:
        s = ~uint64_t{0};
        break;
      case 2:
        s = Bits() & ~((uint64_t{1} << Below(64)) - 1);  // trailing zeros
        break;
      case 3:
        s = Bits() | ((uint64_t{1} << Below(64)) - 1);  // trailing ones
        break;
      case 4:
        // The two shift counts are separate draws, so the run can end up at any height or be
        // shifted out entirely.
        s = Bits() >> Below(64) << Below(64);  // a short run of random bits anywhere
        break;
      case 5:
        s = kTop | (Bits() & ((uint64_t{1} << Below(8)) - 1));  // just above a power of two
        break;
      case 6:
        s = ~(Bits() & ((uint64_t{1} << Below(8)) - 1));  // just below one
        break;
      default:
        s = Bits();
        break;
    }
    // Some patterns can come out as zero, for which __builtin_clzll is undefined.
    s = s == 0 ? kTop : s;
    return Extended{s << __builtin_clzll(s), exponent, Below(2) == 1};
  }

  Extended First() {
    if (Below(64) == 0) return Extended{0, 0, Below(2) == 1};
    return Significant(static_cast<int32_t>(Below(41)) - 20);
  }

  // Sets the exponent relative to the first operand's, as the gap decides how the smaller one is
  // aligned and rounded. Half the draws take a gap from the list and the rest one from 0 to 140,
  // in either direction.
  Extended Second(const Extended& first) {
    if (Below(64) == 0) return Extended{0, 0, Below(2) == 1};
    static constexpr int kGaps[] = {0, 1, 2, 62, 63, 64, 65, 66, 127, 128, 129};
    const int gap = Below(2) == 0 ? kGaps[Below(std::size(kGaps))] : static_cast<int>(Below(141));
    const int sign = Below(2) == 0 ? 1 : -1;
    return Significant(first.exponent + sign * gap);
  }

  uint64_t Below(uint64_t n) { return engine_() % n; }
  uint64_t Bits() { return engine_(); }

 private:
  std::mt19937_64 engine_{20240501};
};

TEST(ExtendedX87Test, ArithmeticMatchesBitForBit) {
  uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  // Bits 8 and 9 hold the precision and bits 10 and 11 the rounding mode. With any other setting
  // the x87 results would be rounded differently and prove nothing about the software.
  ASSERT_EQ(control & 0x0F00, 0x0300) << "x87 not at 64-bit precision, round to nearest";

  OperandSource source;
  int mismatches = 0;
  constexpr int kPairs = 1'000'000;  // four operations each
  // The count is looked at between pairs, so a broken operation stops the test after at most 13
  // reports instead of flooding the log.
  for (int i = 0; i < kPairs && mismatches < 10; ++i) {
    const Extended a = source.First();
    const Extended b = source.Second(a);
    const long double xa = ToX87(a);
    const long double xb = ToX87(b);
    // The round trip must be exact, or a mismatch below could come from the conversions rather
    // than the arithmetic.
    ASSERT_EQ(FromX87(xa), a);
    // Dividing by zero throws in the software, so for a zero b both sides of that row simply hold
    // a.
    const struct {
      char op;
      Extended ours;
      long double x87;
    } results[] = {
        {'+', a + b, xa + xb},
        {'-', a - b, xa - xb},
        {'*', a * b, xa * xb},
        {'/', b.IsZero() ? a : a / b, b.IsZero() ? xa : xa / xb},
    };
    for (const auto& r : results) {
      if (r.ours == FromX87(r.x87)) continue;
      ++mismatches;
      ADD_FAILURE() << std::hex << a.significand << "e" << std::dec << a.exponent << " " << r.op
                    << " " << std::hex << b.significand << "e" << std::dec << b.exponent;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ExtendedX87Test, IntegerConversionsMatchBitForBit) {
  OperandSource source;
  int mismatches = 0;
  for (int i = 0; i < 200'000 && mismatches < 10; ++i) {
    const auto n32 = static_cast<int32_t>(source.Bits());
    const auto n16 = static_cast<int16_t>(n32);
    if (!(Extended::FromInt(n32) == FromX87(static_cast<long double>(n32))) ||
        !(Extended::FromInt(n16) == FromX87(static_cast<long double>(n16)))) {
      ++mismatches;
      ADD_FAILURE() << "from " << n32;
    }
    // Values of every size up to 2^31 (exact halves included), rounded with the current
    // (to nearest) mode as fistp does.
    const Extended v = source.Significant(static_cast<int32_t>(source.Below(34)) - 3);
    const long long x87 = __builtin_llrintl(ToX87(v));
    // Rounding may reach 2^31, for instance from an all-ones significand with exponent 30.
    // RoundToInt32 throws there, so such values are skipped.
    if (x87 < INT32_MIN || x87 > INT32_MAX) continue;
    if (RoundToInt32(v) != x87) {
      ++mismatches;
      ADD_FAILURE() << "to int32: " << std::hex << v.significand << "e" << std::dec << v.exponent;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

#endif  // defined(__x86_64__)

}  // namespace
}  // namespace tatitati
