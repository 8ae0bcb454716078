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

}  // namespace

void RotateVertex(const CubeState& state, int16_t x, int16_t y, int16_t z, Real6& rx, Real6& ry,
                  Real6& rz) {
  const Extended ex = Extended::FromInt(x);
  const Extended ey = Extended::FromInt(y);
  const Extended ez = Extended::FromInt(z);
  rx = Real6::Round(((ex * state.m11.ToExtended()) - (ey * state.m12.ToExtended())) -
                    (ez * state.m13.ToExtended()));
  ry = Real6::Round(((ex * state.m21.ToExtended()) + (ey * state.m22.ToExtended())) -
                    (ez * state.m23.ToExtended()));
  rz = Real6::Round(((ex * state.m31.ToExtended()) + (ey * state.m32.ToExtended())) +
                    (ez * state.m33.ToExtended()));
}

void ProjectVertex(const CubeState& state, Real6 rx, Real6 ry, Real6 rz, int16_t& sx, int16_t& sy) {
  const Extended s = Extended::FromInt(state.scale);
  const Extended d = rz.ToExtended() + kViewDistance;
  sx = ScreenCoordinate(RoundToInt32((rx.ToExtended() * s) / d), 243);
  sy = ScreenCoordinate(RoundToInt32((ry.ToExtended() * s) / d), 140);
}

}  // namespace tatitati
