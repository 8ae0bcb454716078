#pragma once

#include <cstdint>
#include <utility>

#include "cube/uint128.h"

namespace tatitati {

// The 80-bit extended real in which the cube engine computes: a sign, an exponent and a 64-bit
// significand with an explicit leading 1, worth significand * 2^(exponent - 63). It is done in
// integer arithmetic so that every platform gets the same bits: + - * / are exact to the
// format, rounding to nearest with ties to even, like the x87 unit at 64-bit precision.
//
// Only zero (either sign) and normal numbers exist; the engine's values all lie far inside the
// normal range. An operation whose result would leave it (overflow, a result below the smallest
// normal, a division by zero, an integer conversion out of range) throws std::logic_error.
//
// The operations are defined here, inline: the cube engine does a few hundred of them a frame,
// and a call for each costs more than most of them.
struct Extended {
  static constexpr int32_t kMinExponent = -16382;
  static constexpr int32_t kMaxExponent = 16383;

  uint64_t significand = 0;  // bit 63 set, or 0 for zero
  int32_t exponent = 0;      // of the leading bit; 0 for zero
  bool negative = false;

  // Exact, for every 32-bit (and so every 16-bit) integer.
  static constexpr Extended FromInt(int32_t value) {
    if (value == 0) return Extended{};
    const bool is_negative = value < 0;
    const uint64_t magnitude =
        is_negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const int shift = __builtin_clzll(magnitude);
    return Extended{magnitude << shift, 63 - shift, is_negative};
  }

  // Rounds wide * 2^(exponent - 127), where bit 127 of wide is set, to the format: to
  // nearest, ties to even. The last step of every operation.
  static Extended RoundWide(bool negative, int32_t exponent, Uint128 wide);

  bool IsZero() const { return significand == 0; }

  friend bool operator==(const Extended&, const Extended&) = default;
};

namespace extended_detail {

inline constexpr uint64_t kHalf = uint64_t{1} << 63;

// Throws std::logic_error naming what left the format.
[[noreturn]] void Fail(const char* what);

// a + b for the signs as given.
inline Extended Add(Extended a, Extended b) {
  if (b.IsZero()) return a.IsZero() ? Extended{0, 0, a.negative && b.negative} : a;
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
  if (difference == 0) return Extended{};  // exact cancellation gives +0
  const int shift = LeadingZeros(difference);
  return Extended::RoundWide(a.negative, exponent - shift, difference << shift);
}

}  // namespace extended_detail

inline Extended Extended::RoundWide(bool negative, int32_t exponent, Uint128 wide) {
  if (exponent < kMinExponent) extended_detail::Fail("result below the normal range");
  uint64_t kept = High64(wide);
  const uint64_t rest = Low64(wide);
  // Up when above the half, or at it with an odd kept part; worked out without a branch, as the
  // bits that decide it are as good as random.
  kept += static_cast<uint64_t>(rest > extended_detail::kHalf) |
          (static_cast<uint64_t>(rest == extended_detail::kHalf) & kept & 1);
  if (kept == 0) {  // the carry ran out of the significand
    kept = extended_detail::kHalf;
    ++exponent;
  }
  if (exponent > kMaxExponent) extended_detail::Fail("result above the normal range");
  return Extended{kept, exponent, negative};
}

inline Extended operator-(Extended a) {
  a.negative = !a.negative;
  return a;
}

inline Extended operator+(const Extended& a, const Extended& b) {
  return extended_detail::Add(a, b);
}

inline Extended operator-(const Extended& a, const Extended& b) {
  return extended_detail::Add(a, -b);
}

inline Extended operator*(const Extended& a, const Extended& b) {
  const bool negative = a.negative != b.negative;
  if (a.IsZero() || b.IsZero()) return Extended{0, 0, negative};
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

inline Extended operator/(const Extended& a, const Extended& b) {
  if (b.IsZero()) extended_detail::Fail("division by zero");
  const bool negative = a.negative != b.negative;
  if (a.IsZero()) return Extended{0, 0, negative};
  const uint64_t divisor = b.significand;
  // Whether the significands' quotient has 65 bits, 2^64 + q, where q = (a - divisor) * 2^64 /
  // divisor fits in 64 bits because both significands lie in [2^63, 2^64); or 64 bits, q. Both
  // cases go the same way and the result is picked without a branch, as the comparison is as
  // good as random.
  const bool wide_quotient = a.significand >= divisor;
  uint64_t remainder;
  const uint64_t q =
      DivideWide(a.significand - (wide_quotient ? divisor : 0), 0, divisor, remainder);
  const uint64_t inexact = remainder != 0;
  // 65 bits: the quotient's last bit is the rounding bit, the remainder the sticky part.
  const uint64_t wide_high = extended_detail::kHalf | (q >> 1);
  const uint64_t wide_rest = (q << 63) | inexact;
  // 64 bits: the remainder against half the divisor tells the rest (half and a bit above the
  // half, half at it, a bit below it when not exact). A quotient of two 64-bit significands is
  // never an exact tie, but the cases are kept apart anyway.
  const uint64_t above = remainder > divisor - remainder;  // 2 * remainder > divisor
  const uint64_t at = remainder == divisor - remainder;
  const uint64_t narrow_rest = ((above | at) << 63) | above | (inexact & (at ^ 1));
  const int32_t exponent = a.exponent - b.exponent - (wide_quotient ? 0 : 1);
  const Uint128 wide =
      MakeUint128(wide_quotient ? wide_high : q, wide_quotient ? wide_rest : narrow_rest);
  return Extended::RoundWide(negative, exponent, wide);
}

// To the nearest 32-bit integer, ties to the even one.
inline int32_t RoundToInt32(const Extended& value) {
  if (value.IsZero() || value.exponent < -1) return 0;  // |value| < 1/2
  if (value.exponent > 31) extended_detail::Fail("integer conversion out of range");
  const int shift = 63 - value.exponent;  // 32..64
  uint64_t whole = shift == 64 ? 0 : value.significand >> shift;
  const uint64_t rest = value.significand << (64 - shift);
  whole += static_cast<uint64_t>(rest > extended_detail::kHalf) |
           (static_cast<uint64_t>(rest == extended_detail::kHalf) & whole & 1);
  const uint64_t limit = value.negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (whole > limit) extended_detail::Fail("integer conversion out of range");
  return value.negative ? static_cast<int32_t>(-static_cast<int64_t>(whole))
                        : static_cast<int32_t>(whole);
}

}  // namespace tatitati
