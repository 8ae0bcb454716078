#pragma once

// Helpers shared by the cube engine's tests: exact conversions between the engine's reals and
// MPFR (the independent reference), and real values written by their bits.

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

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

// An independent reference for where a cube corner lands: the model corner turned by Rz(C), then
// Rx(A), then Ry(-B) in double precision and seen from 200 in front with the given scale; the
// offsets from the screen centre before rounding.
struct ReferenceOffset {
  double qx, qy;
};

inline ReferenceOffset ReferenceProjection(int corner, int angleA, int angleB, int angleC,
                                           int scale) {
  const double a = angleA * std::numbers::pi / 180, b = -angleB * std::numbers::pi / 180,
               c = angleC * std::numbers::pi / 180;
  const int i = corner;
  const double x0 = i == 0 || i == 3 || i == 4 || i == 7 ? -10 : 10;
  const double y0 = i == 0 || i == 1 || i == 4 || i == 5 ? -10 : 10;
  const double z0 = i < 4 ? -10 : 10;
  const double x1 = std::cos(c) * x0 - std::sin(c) * y0, y1 = std::sin(c) * x0 + std::cos(c) * y0;
  const double y2 = std::cos(a) * y1 - std::sin(a) * z0, z2 = std::sin(a) * y1 + std::cos(a) * z0;
  const double x3 = std::cos(b) * x1 + std::sin(b) * z2, z3 = -std::sin(b) * x1 + std::cos(b) * z2;
  return {x3 * scale / (z3 + 200), y2 * scale / (z3 + 200)};
}

}  // namespace tatitati::cube_test
