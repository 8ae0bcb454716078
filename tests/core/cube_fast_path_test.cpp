// RotateVertex and ProjectVertex work on exact integers where they can; these tests hold them to
// the general extended operations, written out as the engine's formulas, bit for bit.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <stdexcept>

#include "cube/cube_engine.h"
#include "cube/extended.h"
#include "cube_test_support.h"

namespace tatitati {
namespace {

// Real6 values by their parts: 2^exponent * (1 + fraction / 2^39).
Real6 Make(int32_t exponent, uint64_t fraction, bool negative) {
  return Real6::FromBits(static_cast<uint64_t>(exponent + 129) | (fraction << 8) |
                         (uint64_t{negative} << 47));
}

Real6 Power(int32_t exponent, bool negative = false) {
  return Make(exponent, 0, negative);
}

Real6 R(const Extended& e) {
  return Real6::Round(e);
}

Extended X(int32_t value) {
  return Extended::FromInt(value);
}

struct Turned {
  Real6 rx, ry, rz;
};

// RotateVertex's formulas in the general operations.
Turned GeneralTurn(const CubeState& s, int16_t x, int16_t y, int16_t z) {
  return {
      R(((X(x) * s.m11.ToExtended()) - (X(y) * s.m12.ToExtended())) - (X(z) * s.m13.ToExtended())),
      R(((X(x) * s.m21.ToExtended()) + (X(y) * s.m22.ToExtended())) - (X(z) * s.m23.ToExtended())),
      R(((X(x) * s.m31.ToExtended()) + (X(y) * s.m32.ToExtended())) + (X(z) * s.m33.ToExtended()))};
}

// Operands that reach every way of summing: entries whose scales lie together or 20, 40, 60 to
// 66 and 80 apart (one 64-bit sum, a 128-bit one, the general one), significands with few or
// all bits, zero entries, corners of every size, and sums that cancel.
class TurnSource {
 public:
  Real6 Entry(int32_t base) {
    if (Below(12) == 0) return Real6();
    static constexpr int kSpreads[] = {0, 1, 3, 8, 20, 40, 60, 62, 63, 64, 65, 66, 80};
    const int spread = kSpreads[Below(std::size(kSpreads))];
    const int32_t exponent = base - static_cast<int32_t>(Below(spread + 1));
    uint64_t fraction = Bits();
    switch (Below(4)) {
      case 0:
        fraction = 0;
        break;
      case 1:
        fraction &= Bits() & Bits();
        break;
      case 2:
        fraction = ~uint64_t{0};
        break;
      default:
        break;
    }
    return Make(exponent, fraction & ((uint64_t{1} << 39) - 1), Below(2) == 1);
  }

  int16_t Corner() {
    static constexpr int16_t kEdges[] = {0, 1, -1, 10, -10, 32767, -32768, -32767, 16384, 3};
    if (Below(2) == 0) return kEdges[Below(std::size(kEdges))];
    return static_cast<int16_t>(Bits() >> Below(64));
  }

  uint64_t Below(uint64_t n) { return engine_() % n; }
  uint64_t Bits() { return engine_(); }

 private:
  std::mt19937_64 engine_{1997};
};

TEST(CubeFastPathTest, TurnsAsTheGeneralOperations) {
  TurnSource source;
  CubeState s;
  int mismatches = 0;
  for (int i = 0; i < 300'000 && mismatches < 10; ++i) {
    const auto base = static_cast<int32_t>(source.Below(60)) - 30;
    Real6* entries[] = {&s.m11, &s.m12, &s.m13, &s.m21, &s.m22, &s.m23, &s.m31, &s.m32, &s.m33};
    for (Real6* e : entries) *e = source.Entry(base);
    int16_t x = source.Corner(), y = source.Corner(), z = source.Corner();
    if (source.Below(8) == 0) {  // x * m11 - y * m12 cancels exactly
      y = x;
      s.m12 = s.m11;
    }
    if (source.Below(8) == 0) {  // x * m21 + y * m22 cancels exactly
      y = static_cast<int16_t>(x == -32768 ? 1 : -x);
      s.m22 = s.m21;
    }
    Turned ours;
    RotateVertex(s, x, y, z, ours.rx, ours.ry, ours.rz);
    const Turned general = GeneralTurn(s, x, y, z);
    if (ours.rx == general.rx && ours.ry == general.ry && ours.rz == general.rz) continue;
    ++mismatches;
    ADD_FAILURE() << "corner " << x << " " << y << " " << z << ", m11 " << std::hex << s.m11.bits()
                  << " m12 " << s.m12.bits() << " m13 " << s.m13.bits();
  }
  EXPECT_EQ(mismatches, 0);
}

// Where the extended rounding of a sum decides the stored value: sums that need more than 64
// bits and round, once to even at a tie, and then again when stored. A single rounding of the
// exact sum would store other values.
TEST(CubeFastPathTest, RoundsTheExtendedSumBeforeStoring) {
  struct Case {
    const char* name;
    Real6 m11, m12, m13;
    Real6 expected;
  };
  const Real6 one = Power(0);
  const Real6 up = Make(0, 1, false);  // 1 + 2^-39
  const Case cases[] = {
      // 1 + 2^-40 - 2^-65 is extended 1 + 2^-40, a tie the store rounds up.
      {"just below the stored half", Power(-14), Power(-40, true), Power(-65), up},
      // 1 + 2^-40 - 2^-64 ties between 1 + 2^-40 - 2^-63 and 1 + 2^-40, the even one.
      {"a tie goes to the even one", Power(-14), Power(-40, true), Power(-64), up},
      // 1 + 2^-40 - 2^-63 is itself extended, and the store rounds it down.
      {"one extended unit below the half", Power(-14), Power(-40, true), Power(-63), one},
      // 1 + 2^-64 ties down to 1 in the first sum, and the second takes 1 away.
      {"a first sum's tie to even below", Power(-14), Power(-64, true), one, Real6()},
      // 1 + 3 * 2^-64 ties up to 1 + 2^-62, and the second sum takes 1 away.
      {"a first sum's tie to even above", Power(-14), Make(-63, uint64_t{1} << 38, true), one,
       Power(-62)},
  };
  CubeState s;
  for (const Case& c : cases) {
    s.m11 = c.m11;
    s.m12 = c.m12;
    s.m13 = c.m13;
    Turned ours;
    RotateVertex(s, 16384, 1, 1, ours.rx, ours.ry, ours.rz);
    EXPECT_EQ(ours.rx, c.expected) << c.name;
    EXPECT_EQ(ours.rx, GeneralTurn(s, 16384, 1, 1).rx) << c.name;
  }
}

// ProjectVertex's formulas in the general operations; throws where they throw.
void GeneralProjection(int16_t scale, Real6 rx, Real6 ry, Real6 rz, int16_t& sx, int16_t& sy) {
  const Extended s = X(scale);
  const Extended d = rz.ToExtended() + X(200);
  sx = static_cast<int16_t>(RoundToInt32((rx.ToExtended() * s) / d) + 243);
  sy = static_cast<int16_t>(RoundToInt32((ry.ToExtended() * s) / d) + 140);
}

TEST(CubeFastPathTest, ProjectsAsTheGeneralOperations) {
  TurnSource source;
  CubeState state;
  int mismatches = 0;
  for (int i = 0; i < 300'000 && mismatches < 10; ++i) {
    // Depths of every size: tiny, around -200 (a divisor near or at 0), the cube's, huge.
    Real6 rz;
    switch (source.Below(5)) {
      case 0:
        rz = source.Entry(static_cast<int32_t>(source.Below(120)) - 100);
        break;
      case 1:
        rz =
            Make(7, (uint64_t{9} << 35) | (source.Bits() & ((uint64_t{1} << source.Below(36)) - 1)),
                 true);  // -200 and just beyond it
        break;
      case 2:
        rz = R(X(static_cast<int32_t>(source.Below(401)) - 200));
        break;
      default:
        rz = source.Entry(static_cast<int32_t>(source.Below(8)));
        break;
    }
    const Real6 rx = source.Entry(static_cast<int32_t>(source.Below(12)) - 4);
    const Real6 ry = source.Entry(static_cast<int32_t>(source.Below(12)) - 4);
    state.scale =
        source.Below(2) == 0 ? static_cast<int16_t>(150 + source.Below(95)) : source.Corner();
    int16_t gx = 0, gy = 0, ox = 0, oy = 0;
    bool general_throws = false;
    try {
      GeneralProjection(state.scale, rx, ry, rz, gx, gy);
    } catch (const std::logic_error&) {
      general_throws = true;
    }
    if (general_throws) {
      EXPECT_THROW(ProjectVertex(state, rx, ry, rz, ox, oy), std::logic_error);
      continue;
    }
    ProjectVertex(state, rx, ry, rz, ox, oy);
    if (ox == gx && oy == gy) continue;
    ++mismatches;
    ADD_FAILURE() << std::hex << rx.bits() << " " << ry.bits() << " " << rz.bits() << std::dec
                  << " scale " << state.scale;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tatitati
