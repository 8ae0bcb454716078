#include <algorithm>
#include <climits>

#include "cube/cube_engine.h"
#include "cube/extended.h"

namespace tatitati {
namespace {

// The viewing distance 200, exact.
constexpr Extended kViewDistance = Extended::FromInt(200);

// The low 16 bits of a rounded offset plus the screen centre.
int16_t ScreenCoordinate(int32_t offset, uint32_t centre) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(offset) + centre));
}

// One product of a turned coordinate: a 16-bit integer times a matrix entry, which is exact in
// 64 bits (16 + 40 significant bits), worth magnitude * 2^scale. A zero term has magnitude 0 and
// any scale.
struct Term {
  uint64_t magnitude;
  int32_t scale;
  bool negative;
};

Term MakeTerm(int16_t k, Real6 entry, bool subtracted) {
  const uint64_t whole = static_cast<uint64_t>(k < 0 ? -int32_t{k} : int32_t{k});
  return Term{whole * entry.Significand40(), entry.Exponent() - 39,
              ((k < 0) != entry.IsNegative()) != subtracted};
}

// value rounded to 64 significant bits, to nearest with ties to even, and kept at its scale; a
// two's complement integer whose magnitude is below 2^127.
Uint128 RoundTo64Bits(Uint128 value) {
  const bool negative = (value >> 127) != 0;
  Uint128 magnitude = negative ? Uint128{0} - value : value;
  const uint64_t high = High64(magnitude);
  if (high == 0) return value;
  const int drop = 64 - __builtin_clzll(high);  // the bits below the 64 kept: 1..63
  Uint128 kept = magnitude >> drop;
  const uint64_t rest = Low64(magnitude) << (64 - drop);  // the dropped bits, at the top
  if (rest > extended_detail::kHalf || (rest == extended_detail::kHalf && (kept & 1) != 0)) {
    ++kept;  // a carry to 2^64 stays exact at this scale
  }
  magnitude = kept << drop;
  return negative ? Uint128{0} - magnitude : magnitude;
}

// The same sum as TurnedCoordinate's, for terms whose scales lie within 64 of the smallest
// (`low`) but too wide for 64 bits: in 128 bits each term is below 2^55 * 2^64, every partial
// sum and its rounding below 2^123, and each extended rounding is a rounding of that integer to
// 64 significant bits.
Real6 SumWide(const Term (&terms)[3], int32_t low) {
  Uint128 values[3];
  for (int i = 0; i < 3; ++i) {
    const Term& t = terms[i];
    const Uint128 magnitude = t.magnitude == 0 ? 0 : Uint128{t.magnitude} << (t.scale - low);
    values[i] = t.negative ? Uint128{0} - magnitude : magnitude;
  }
  const Uint128 sum = RoundTo64Bits(RoundTo64Bits(values[0] + values[1]) + values[2]);
  const bool negative = (sum >> 127) != 0;
  const Uint128 magnitude = negative ? Uint128{0} - sum : sum;
  if (magnitude == 0) return Real6();
  const int shift = LeadingZeros(magnitude);
  // At most 64 significant bits: the normalised magnitude's low half is 0.
  return Real6::Round(Extended{High64(magnitude << shift), low + 127 - shift, negative});
}

// The same sum in the general extended operations, term by term.
Real6 SumGenerally(int16_t x, int16_t y, int16_t z, Real6 a, Real6 b, Real6 c, bool subtract_b,
                   bool subtract_c) {
  const Extended xa = Extended::FromInt(x) * a.ToExtended();
  const Extended yb = Extended::FromInt(y) * b.ToExtended();
  const Extended zc = Extended::FromInt(z) * c.ToExtended();
  const Extended first = subtract_b ? xa - yb : xa + yb;
  return Real6::Round(subtract_c ? first - zc : first + zc);
}

// (x * a -+ y * b) -+ z * c in extended precision, then stored: from exact integers at the
// smallest scale of the non-zero terms. The signs of zeros, which Extended keeps, never reach a
// Real6 (every zero is stored as 0).
Real6 TurnedCoordinate(int16_t x, int16_t y, int16_t z, Real6 a, Real6 b, Real6 c, bool subtract_b,
                       bool subtract_c) {
  const Term terms[3] = {MakeTerm(x, a, false), MakeTerm(y, b, subtract_b),
                         MakeTerm(z, c, subtract_c)};
  // The smallest scale, and the highest bit's place, of the non-zero terms.
  int32_t low = INT32_MAX;
  int32_t top = INT32_MIN;
  for (const Term& t : terms) {
    const bool present = t.magnitude != 0;
    low = std::min(low, present ? t.scale : INT32_MAX);
    top = std::max(top, present ? t.scale + 64 - __builtin_clzll(t.magnitude | 1) : INT32_MIN);
  }
  if (low == INT32_MAX) return Real6();
  if (top - low <= 61) {
    // Most often every term is below 2^61 at the smallest scale: each partial sum is below 2^63
    // and has at most 64 significant bits, so both extended sums are exact. (A zero term's
    // shift, whatever it is, moves only zeros.)
    int64_t sum = 0;
    for (const Term& t : terms) {
      // The sign by a mask, not a branch: it is as good as random.
      const uint64_t mask = uint64_t{0} - uint64_t{t.negative};
      const uint64_t value = t.magnitude << ((t.scale - low) & 63);
      sum += static_cast<int64_t>((value ^ mask) - mask);
    }
    if (sum == 0) return Real6();
    const uint64_t sign = static_cast<uint64_t>(sum >> 63);  // all ones when negative
    const uint64_t magnitude = (static_cast<uint64_t>(sum) ^ sign) - sign;
    const int shift = __builtin_clzll(magnitude);
    return Real6::Round(Extended{magnitude << shift, low + 63 - shift, sum < 0});
  }
  int32_t high = INT32_MIN;
  for (const Term& t : terms) {
    if (t.magnitude != 0) high = std::max(high, t.scale);
  }
  if (high - low <= 64) return SumWide(terms, low);
  return SumGenerally(x, y, z, a, b, c, subtract_b, subtract_c);
}

// rz + 200 in extended precision. For |rz| from 2^-54 to below 2^60 both fit at rz's scale, or
// at 2^0 when that is the smaller, in a 63-bit integer, so the sum is exact: the same as the
// extended sum, found without its branches on the signs. Other values, and a sum of 0, take
// the general sum.
Extended PlusViewDistance(Real6 rz) {
  if (rz == Real6()) return kViewDistance;
  const int32_t scale = rz.Exponent() - 39;
  if (scale < -54 || scale > 20) return rz.ToExtended() + kViewDistance;
  const int32_t low = std::min(scale, 0);
  const uint64_t mask = uint64_t{0} - uint64_t{rz.IsNegative()};
  const uint64_t turned = rz.Significand40() << (scale - low);  // below 2^60
  const auto sum = static_cast<int64_t>((uint64_t{200} << -low) + ((turned ^ mask) - mask));
  if (sum == 0) return rz.ToExtended() + kViewDistance;
  const uint64_t sign = static_cast<uint64_t>(sum >> 63);  // all ones when negative
  const uint64_t magnitude = (static_cast<uint64_t>(sum) ^ sign) - sign;
  const int shift = __builtin_clzll(magnitude);
  return Extended{magnitude << shift, low + 63 - shift, sum < 0};
}

}  // namespace

void RotateVertex(const CubeState& state, int16_t x, int16_t y, int16_t z, Real6& rx, Real6& ry,
                  Real6& rz) {
  rx = TurnedCoordinate(x, y, z, state.m11, state.m12, state.m13, true, true);
  ry = TurnedCoordinate(x, y, z, state.m21, state.m22, state.m23, false, true);
  rz = TurnedCoordinate(x, y, z, state.m31, state.m32, state.m33, false, false);
}

void ProjectVertex(const CubeState& state, Real6 rx, Real6 ry, Real6 rz, int16_t& sx, int16_t& sy) {
  const Extended d = PlusViewDistance(rz);
  sx = ScreenCoordinate(RoundToInt32(rx.TimesInt16(state.scale) / d), 243);
  sy = ScreenCoordinate(RoundToInt32(ry.TimesInt16(state.scale) / d), 140);
}

}  // namespace tatitati
