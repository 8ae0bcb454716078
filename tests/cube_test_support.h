#pragma once

// Helpers shared by the cube engine's tests: exact conversions between the engine's reals and
// MPFR (the independent reference), and real values written by their bits.

#include <array>
#include <cstdint>

#define MPFR_USE_INTMAX_T 1
#include <mpfr.h>

#include "cube/extended.h"
#include "cube/real6.h"

namespace tatitati::cube_test {

// An MPFR number of a fixed precision that frees itself.
class Mpfr {
 public:
  explicit Mpfr(mpfr_prec_t precision) { mpfr_init2(value_, precision); }
  ~Mpfr() { mpfr_clear(value_); }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
  mpfr_ptr get() { return value_; }

 private:
  mpfr_t value_;
};

// Exact: the precision of `out` must be at least 64 bits.
inline void ToMpfr(const Extended& value, mpfr_ptr out) {
  mpfr_set_uj_2exp(out, value.significand, value.exponent - 63, MPFR_RNDN);
  if (value.negative) mpfr_neg(out, out, MPFR_RNDN);
}

// `value` must hold at most 64 significant bits (any zero or number of the extended range).
inline Extended FromMpfr(mpfr_srcptr value) {
  if (mpfr_zero_p(value)) return Extended{0, 0, mpfr_signbit(value) != 0};
  const mpfr_exp_t exponent = mpfr_get_exp(value);  // value = 0.1... * 2^exponent
  Mpfr scaled(64);
  mpfr_abs(scaled.get(), value, MPFR_RNDN);
  mpfr_mul_2si(scaled.get(), scaled.get(), 64 - exponent, MPFR_RNDN);
  return Extended{static_cast<uint64_t>(mpfr_get_uj(scaled.get(), MPFR_RNDN)),
                  static_cast<int32_t>(exponent - 1), mpfr_signbit(value) != 0};
}

// significand * 2^(exponent - 63), the significand with its leading bit set.
constexpr Extended Ext(uint64_t significand, int32_t exponent, bool negative = false) {
  return Extended{significand, exponent, negative};
}

inline constexpr uint64_t kTop = uint64_t{1} << 63;

// The corners of the built-in vertex table, as its 48 little-endian bytes.
inline std::array<uint8_t, 48> CubeVertexBytes() {
  constexpr int16_t kCorners[24] = {-10, -10, -10, 10, -10, -10, 10, 10, -10, -10, 10, -10,
                                    -10, -10, 10,  10, -10, 10,  10, 10, 10,  -10, 10, 10};
  std::array<uint8_t, 48> bytes{};
  for (int i = 0; i < 24; ++i) {
    const auto word = static_cast<uint16_t>(kCorners[i]);
    bytes[2 * i] = static_cast<uint8_t>(word);
    bytes[2 * i + 1] = static_cast<uint8_t>(word >> 8);
  }
  return bytes;
}

}  // namespace tatitati::cube_test
