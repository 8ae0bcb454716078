#include "cube/extended_trig.h"

#include <stdexcept>

#include "cube/uint128.h"

namespace tatitati {
namespace {

// Fixed-point numbers below carry 189 bits after the binary point in 192 bits (`high` holds
// bits 64..191, `low` bits 0..63); that holds every extended value in [2^-40, 8) exactly.
struct Fixed192 {
  Uint128 high;
  uint64_t low;
};

constexpr int kFractionBits = 189;

// pi/2 * 2^189, rounded to nearest. Its last three bits make every multiple k*pi/2 (k = 1..5)
// differ from every fixed-point argument, so a reduced argument is never exactly 0.
constexpr Fixed192 kHalfPi = {MakeUint128(0x3243F6A8885A308Dull, 0x313198A2E0370734ull),
                              0x4A4093822299F31Dull};

// Taylor terms kept after the first; the next term is below 2^-138 for |y| <= pi/4.
constexpr int kSeriesTerms = 16;

constexpr Uint128 kOne127 = Uint128{1} << 127;  // 1.0 with 127 fraction bits

bool Less(const Fixed192& a, const Fixed192& b) {
  return a.high < b.high || (a.high == b.high && a.low < b.low);
}

Fixed192 Subtract(const Fixed192& a, const Fixed192& b) {
  return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

Fixed192 TimesSmall(const Fixed192& a, uint64_t k) {
  const Uint128 low = static_cast<Uint128>(a.low) * k;
  return {a.high * k + High64(low), Low64(low)};
}

// A reduced argument y, |y| <= about pi/4, as y = sign * significand * 2^(exponent - 127)
// with bit 127 of the significand set.
struct Reduced {
  Uint128 significand;
  int exponent;
  bool negative;
};

// The top 128 bits of a non-zero fixed-point magnitude, with the exponent of its leading bit.
Reduced Normalize(const Fixed192& m, bool negative) {
  if (m.high == 0) {
    const int shift = __builtin_clzll(m.low);
    return {static_cast<Uint128>(m.low << shift) << 64, 63 - shift - kFractionBits, negative};
  }
  const int shift = LeadingZeros(m.high);
  Uint128 top = m.high << shift;
  if (shift > 64) {
    top |= static_cast<Uint128>(m.low) << (shift - 64);
  } else if (shift > 0) {
    top |= static_cast<Uint128>(m.low) >> (64 - shift);
  }
  return {top, 191 - shift - kFractionBits, negative};
}

// 1 - t/(2*3) * (1 - t/(4*5) * (...)) = sin(y)/y, for t = y*y with 128 fraction bits; the
// result has 127 fraction bits. cos(y) is the same with the divisors (1*2), (3*4), ...
Uint128 Series(Uint128 t, bool cosine) {
  Uint128 sum = kOne127;
  for (uint64_t n = kSeriesTerms; n >= 1; --n) {
    const uint64_t divisor = cosine ? (2 * n - 1) * (2 * n) : (2 * n) * (2 * n + 1);
    sum = kOne127 - MultiplyHigh(t, sum) / divisor;
  }
  return sum;
}

}  // namespace

SineCosine SinCos(const Extended& x) {
  const Extended one = Extended::FromInt(1);
  if (x.IsZero()) return {x, one};
  if (x.exponent > 2) throw std::logic_error("sine and cosine: argument beyond 8");
  // Below 2^-40, x - sin x and 1 - cos x are far below half a unit: sin x rounds to x and
  // cos x to 1.
  if (x.exponent < -40) return {x, one};

  // |x| in fixed point, exact: the significand moves up by exponent - 63 + 189 (86..128).
  const Fixed192 arg = {static_cast<Uint128>(x.significand) << (x.exponent + 126 - 64), 0};

  // y = |x| - k*pi/2 with k the nearest multiple, from the top bits; |y| <= pi/4 + tiny.
  uint64_t k = Low64(arg.high / kHalfPi.high);
  if (arg.high % kHalfPi.high > kHalfPi.high / 2) ++k;
  const Fixed192 multiple = TimesSmall(kHalfPi, k);
  const bool below = Less(arg, multiple);
  const Reduced y = Normalize(below ? Subtract(multiple, arg) : Subtract(arg, multiple), below);

  // t = y*y with 128 fraction bits.
  const int t_shift = -2 * y.exponent - 2;  // y.exponent <= -1
  const Uint128 square = MultiplyHigh(y.significand, y.significand);
  const Uint128 t = t_shift >= 128 ? 0 : square >> t_shift;

  // sin y = y * Series(t), with y's sign.
  const Uint128 sine_product = MultiplyHigh(y.significand, Series(t, false));
  const int sine_shift = LeadingZeros(sine_product);
  const Extended sine_y =
      Extended::RoundWide(y.negative, y.exponent + 1 - sine_shift, sine_product << sine_shift);
  // cos y = Series(t) with the cosine's divisors, between 0.7 and 1.
  const Uint128 cosine_sum = Series(t, true);
  const int cosine_shift = LeadingZeros(cosine_sum);
  const Extended cosine_y = Extended::RoundWide(false, -cosine_shift, cosine_sum << cosine_shift);

  // Back to |x| by the quadrant, then to x: sin is odd, cos even.
  SineCosine result;
  switch (k & 3) {
    case 0:
      result = {sine_y, cosine_y};
      break;
    case 1:
      result = {cosine_y, -sine_y};
      break;
    case 2:
      result = {-sine_y, -cosine_y};
      break;
    default:
      result = {-cosine_y, sine_y};
      break;
  }
  if (x.negative) result.sine = -result.sine;
  return result;
}

}  // namespace tatitati
