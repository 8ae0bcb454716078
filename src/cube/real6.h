#pragma once

#include <cstdint>

#include "cube/extended.h"

namespace tatitati {

// The cube engine's stored real, six bytes wide: a sign, an 8-bit exponent and a 40-bit
// significand (39 stored bits below an implicit leading 1). Non-zero magnitudes run from
// 2^-128 to just below 2^127. Values are computed in Extended and rounded to Real6 when they
// are stored; loading one back into Extended is exact.
//
// The 48 bits, from the lowest: the exponent byte (exponent + 129, or 0 for zero), the 39
// fraction bits, the sign. Zero has all bits 0.
class Real6 {
 public:
  constexpr Real6() = default;

  // Keeps the top 40 bits of the significand and adds one unit in the last kept place when the
  // next bit is 1 (to nearest, ties away from zero; a carry raises the exponent). A magnitude
  // below 2^-128 after this becomes 0, either sign; one of 2^127 or more throws
  // std::logic_error.
  static Real6 Round(const Extended& value) {
    if (value.IsZero()) return Real6();
    // 40 bits, the leading one included, and the next one added; without a branch, as that
    // bit is as good as random.
    uint64_t kept = (value.significand >> 24) + ((value.significand >> 23) & 1);
    const auto carry = static_cast<int>(kept >> 40);  // 2^40: one bit more
    kept >>= carry;
    const int32_t exponent = value.exponent + carry;
    const int32_t biased = exponent + 129;
    if (biased < 1) return Real6();
    if (biased > 255) FailTooLarge();
    return Real6(static_cast<uint64_t>(biased) | ((kept & kFractionMask) << 8) |
                 (uint64_t{value.negative} << 47));
  }

  static constexpr Real6 FromBits(uint64_t bits) { return Real6(bits & kBitsMask); }
  constexpr uint64_t bits() const { return bits_; }

  // The 40-bit significand with its leading one (2^39 to 2^40 - 1), 0 for zero.
  constexpr uint64_t Significand40() const {
    return bits_ == 0 ? 0 : (uint64_t{1} << 39) | ((bits_ >> 8) & kFractionMask);
  }
  // Of the leading bit: the value is Significand40() * 2^(Exponent() - 39). Meaningless for 0.
  constexpr int32_t Exponent() const { return static_cast<int32_t>(bits_ & 0xFF) - 129; }
  constexpr bool IsNegative() const { return (bits_ >> 47) != 0; }

  Extended ToExtended() const {
    if (bits_ == 0) return Extended{};
    return Extended{Significand40() << 24, Exponent(), IsNegative()};
  }

  // this * k, exactly: a 40-bit significand times a 16-bit integer fits the 64 bits. The same
  // as ToExtended() * Extended::FromInt(k), zero signs included.
  Extended TimesInt16(int16_t k) const {
    const bool negative = IsNegative() != (k < 0);
    if (bits_ == 0 || k == 0) return Extended{0, 0, negative};
    const uint64_t magnitude =
        Significand40() * static_cast<uint64_t>(k < 0 ? -int32_t{k} : int32_t{k});  // < 2^55
    const int shift = __builtin_clzll(magnitude);
    return Extended{magnitude << shift, Exponent() - 39 + (63 - shift), negative};
  }

  friend constexpr bool operator==(Real6, Real6) = default;

 private:
  static constexpr uint64_t kBitsMask = (uint64_t{1} << 48) - 1;
  static constexpr uint64_t kFractionMask = (uint64_t{1} << 39) - 1;

  constexpr explicit Real6(uint64_t bits) : bits_(bits) {}

  // Throws std::logic_error: a rounded value of 2^127 or more.
  [[noreturn]] static void FailTooLarge();

  uint64_t bits_ = 0;
};

}  // namespace tatitati
