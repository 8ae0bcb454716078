/*
 * Turns the three angles into the nine matrix entries that RotateVertex applies to each corner.
 * Sines and cosines are looked up by whole degree, so the tables must be filled and the angles in
 * range beforehand.
 */
#include "cube/cube_engine.h"
#include "cube/extended.h"

namespace tatitati {

void BuildRotationMatrix(CubeState& state) {
  const Extended sA = state.sinTable[state.angleA].ToExtended();
  const Extended cA = state.cosTable[state.angleA].ToExtended();
  const Extended sB = state.sinTable[state.angleB].ToExtended();
  const Extended cB = state.cosTable[state.angleB].ToExtended();
  const Extended sC = state.sinTable[state.angleC].ToExtended();
  const Extended cC = state.cosTable[state.angleC].ToExtended();
  // Each entry in extended precision with exactly this grouping, rounded once when stored.
  state.m11 = Real6::Round((cB * cC) - ((sA * sB) * sC));
  state.m12 = Real6::Round((cB * sC) + ((cC * sA) * sB));
  state.m13 = Real6::Round(cA * sB);
  state.m21 = Real6::Round(cA * sC);
  state.m22 = Real6::Round(cA * cC);
  // Already a stored Real6, so a copy equals rounding its extended value again.
  state.m23 = state.sinTable[state.angleA];
  state.m31 = Real6::Round((cC * sB) + ((cB * sA) * sC));
  state.m32 = Real6::Round(((cB * cC) * sA) - (sB * sC));
  state.m33 = Real6::Round(cA * cB);
}

}  // namespace tatitati
