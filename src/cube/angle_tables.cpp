#include "cube/cube_engine.h"
#include "cube/extended.h"
#include "cube/extended_trig.h"

namespace tatitati {
namespace {

// pi/180 rounded to the extended format: 8EFA351294E9C8AEh * 2^-69.
constexpr Extended kDegreesToRadians{0x8EFA351294E9C8AEull, -6, false};

}  // namespace

void BuildAngleTables(CubeState& state) {
  for (int32_t i = 0; i <= 360; ++i) {
    // The angle in radians is itself stored as a Real6 before its sine and cosine are taken.
    const Real6 radians = Real6::Round(Extended::FromInt(i) * kDegreesToRadians);
    const SineCosine values = SinCos(radians.ToExtended());
    state.sinTable[i] = Real6::Round(values.sine);
    state.cosTable[i] = Real6::Round(values.cosine);
  }
}

}  // namespace tatitati
