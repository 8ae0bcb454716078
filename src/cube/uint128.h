#pragma once

#include <cstdint>

namespace tatitati {

#if !defined(__SIZEOF_INT128__)
#error "the cube engine's soft-float needs a compiler with unsigned __int128"
#endif

// A 128-bit unsigned integer: the wide intermediate of the engine's integer-only real arithmetic.
__extension__ typedef unsigned __int128 Uint128;

inline constexpr uint64_t High64(Uint128 v) {
  return static_cast<uint64_t>(v >> 64);
}
inline constexpr uint64_t Low64(Uint128 v) {
  return static_cast<uint64_t>(v);
}
inline constexpr Uint128 MakeUint128(uint64_t high, uint64_t low) {
  return (static_cast<Uint128>(high) << 64) | low;
}

// Number of zero bits above the highest set bit; v must not be 0.
inline int LeadingZeros(Uint128 v) {
  const uint64_t high = High64(v);
  return high != 0 ? __builtin_clzll(high) : 64 + __builtin_clzll(Low64(v));
}

// (high * 2^64 + low) / divisor, whose quotient must fit in 64 bits (high < divisor), and the
// remainder: the compiler's 128-bit division, on every processor.
inline uint64_t DivideWidePortable(uint64_t high, uint64_t low, uint64_t divisor,
                                   uint64_t& remainder) {
  const uint64_t quotient = Low64(MakeUint128(high, low) / divisor);
  remainder = low - quotient * divisor;  // the true remainder is below 2^64
  return quotient;
}

// The same division, to the same bits. x86-64 does it in one instruction (divq, whose quotient
// must fit in 64 bits), where the compiler's division would call a library routine for the
// general 128-bit case; other processors take the portable path.
inline uint64_t DivideWide(uint64_t high, uint64_t low, uint64_t divisor, uint64_t& remainder) {
#if defined(__x86_64__)
  uint64_t quotient;
  asm("divq %[divisor]"
      : "=a"(quotient), "=d"(remainder)
      : [divisor] "rm"(divisor), "a"(low), "d"(high)
      : "cc");
  return quotient;
#else
  return DivideWidePortable(high, low, divisor, remainder);
#endif
}

// The upper 128 bits of the 256-bit product a * b, rounded down.
inline Uint128 MultiplyHigh(Uint128 a, Uint128 b) {
  const Uint128 low_low = static_cast<Uint128>(Low64(a)) * Low64(b);
  const Uint128 low_high = static_cast<Uint128>(Low64(a)) * High64(b);
  const Uint128 high_low = static_cast<Uint128>(High64(a)) * Low64(b);
  const Uint128 high_high = static_cast<Uint128>(High64(a)) * High64(b);
  const Uint128 middle = static_cast<Uint128>(High64(low_low)) + Low64(low_high) + Low64(high_low);
  return high_high + High64(low_high) + High64(high_low) + High64(middle);
}

}  // namespace tatitati
