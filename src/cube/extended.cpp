#include "cube/extended.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "cube/uint128.h"

namespace tatitati {
namespace {

constexpr uint64_t kHalf = uint64_t{1} << 63;

[[noreturn]] void Fail(const char* what) {
  throw std::logic_error(std::string("extended arithmetic: ") + what);
}

Extended Zero(bool negative) {
  return Extended{0, 0, negative};
}

// a + b for the signs as given.
Extended Add(Extended a, Extended b) {
  if (b.IsZero()) return a.IsZero() ? Zero(a.negative && b.negative) : a;
  if (a.IsZero()) return b;
  if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
    std::swap(a, b);
  }
  // |a| >= |b|. Both significands go to the top of 128 bits; b is shifted right by the
  // exponent gap, and the bits it loses are kept as one sticky bit in bit 0. That bit lies far
  // below the rounding point and makes the result odd there, so it can never fake a tie.
  const int64_t gap = static_cast<int64_t>(a.exponent) - b.exponent;
  const Uint128 big = MakeUint128(a.significand, 0);
  Uint128 small = MakeUint128(b.significand, 0);
  if (gap >= 128) {
    small = 1;
  } else if (gap > 0) {
    const bool lost = (small << (128 - gap)) != 0;
    small = (small >> gap) | (lost ? 1 : 0);
  }
  int32_t exponent = a.exponent;
  if (a.negative == b.negative) {
    Uint128 sum = big + small;
    if (sum < big) {
      // Carry out: the 129-bit sum moves right by one. A carry needs a gap below 64, where b
      // lost nothing and bit 0 of the sum is 0.
      sum = (sum >> 1) | (Uint128{1} << 127);
      ++exponent;
    }
    return Extended::RoundWide(a.negative, exponent, sum);
  }
  Uint128 difference = big - small;
  if (difference == 0) return Zero(false);  // exact cancellation gives +0
  const int shift = LeadingZeros(difference);
  return Extended::RoundWide(a.negative, exponent - shift, difference << shift);
}

}  // namespace

Extended Extended::RoundWide(bool negative, int32_t exponent, Uint128 wide) {
  if (exponent < kMinExponent) Fail("result below the normal range");
  uint64_t kept = High64(wide);
  const uint64_t rest = Low64(wide);
  if (rest > kHalf || (rest == kHalf && (kept & 1) != 0)) {
    ++kept;
    if (kept == 0) {  // the carry runs out of the significand
      kept = kHalf;
      ++exponent;
    }
  }
  if (exponent > kMaxExponent) Fail("result above the normal range");
  return Extended{kept, exponent, negative};
}

Extended operator+(const Extended& a, const Extended& b) {
  return Add(a, b);
}

Extended operator-(const Extended& a, const Extended& b) {
  return Add(a, -b);
}

Extended operator*(const Extended& a, const Extended& b) {
  const bool negative = a.negative != b.negative;
  if (a.IsZero() || b.IsZero()) return Zero(negative);
  // The 128-bit product of two significands in [2^63, 2^64) lies in [2^126, 2^128).
  Uint128 product = static_cast<Uint128>(a.significand) * b.significand;
  int32_t exponent = a.exponent + b.exponent;
  if ((product >> 127) != 0) {
    ++exponent;
  } else {
    product <<= 1;
  }
  return Extended::RoundWide(negative, exponent, product);
}

Extended operator/(const Extended& a, const Extended& b) {
  if (b.IsZero()) Fail("division by zero");
  const bool negative = a.negative != b.negative;
  if (a.IsZero()) return Zero(negative);
  const uint64_t divisor = b.significand;
  const Uint128 dividend = MakeUint128(a.significand, 0);
  const Uint128 quotient = dividend / divisor;
  const uint64_t remainder = Low64(dividend % divisor);
  int32_t exponent = a.exponent - b.exponent;
  Uint128 wide;
  if (a.significand >= divisor) {
    // 65-bit quotient: its last bit is the rounding bit, the remainder the sticky part.
    wide = (quotient << 63) | (remainder != 0 ? 1 : 0);
  } else {
    // 64-bit quotient: the remainder against half the divisor tells the rest. (A quotient of
    // two 64-bit significands is never an exact tie, but the cases are kept apart anyway.)
    const Uint128 twice = static_cast<Uint128>(remainder) * 2;
    uint64_t rest = 0;
    if (twice > divisor) {
      rest = kHalf | 1;
    } else if (twice == divisor) {
      rest = kHalf;
    } else if (remainder != 0) {
      rest = 1;
    }
    wide = MakeUint128(Low64(quotient), rest);
    --exponent;
  }
  return Extended::RoundWide(negative, exponent, wide);
}

int32_t RoundToInt32(const Extended& value) {
  if (value.IsZero() || value.exponent < -1) return 0;  // |value| < 1/2
  if (value.exponent > 31) Fail("integer conversion out of range");
  const int shift = 63 - value.exponent;  // 32..64
  uint64_t whole = shift == 64 ? 0 : value.significand >> shift;
  const uint64_t rest = value.significand << (64 - shift);
  if (rest > kHalf || (rest == kHalf && (whole & 1) != 0)) ++whole;
  const uint64_t limit = value.negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (whole > limit) Fail("integer conversion out of range");
  return value.negative ? static_cast<int32_t>(-static_cast<int64_t>(whole))
                        : static_cast<int32_t>(whole);
}

}  // namespace tatitati
