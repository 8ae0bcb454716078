#pragma once

#include <cstdint>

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

Extended operator+(const Extended& a, const Extended& b);
Extended operator-(const Extended& a, const Extended& b);
Extended operator*(const Extended& a, const Extended& b);
Extended operator/(const Extended& a, const Extended& b);
inline Extended operator-(Extended a) {
  a.negative = !a.negative;
  return a;
}

// To the nearest 32-bit integer, ties to the even one.
int32_t RoundToInt32(const Extended& value);

}  // namespace tatitati
