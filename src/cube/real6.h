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
  static Real6 Round(const Extended& value);

  static constexpr Real6 FromBits(uint64_t bits) { return Real6(bits & kBitsMask); }
  constexpr uint64_t bits() const { return bits_; }

  Extended ToExtended() const {
    if (bits_ == 0) return Extended{};
    const uint64_t fraction = (bits_ >> 8) & kFractionMask;
    return Extended{(uint64_t{1} << 63) | (fraction << 24),
                    static_cast<int32_t>(bits_ & 0xFF) - 129, (bits_ >> 47) != 0};
  }

  friend constexpr bool operator==(Real6, Real6) = default;

 private:
  static constexpr uint64_t kBitsMask = (uint64_t{1} << 48) - 1;
  static constexpr uint64_t kFractionMask = (uint64_t{1} << 39) - 1;

  constexpr explicit Real6(uint64_t bits) : bits_(bits) {}

  uint64_t bits_ = 0;
};

}  // namespace tatitati
