#pragma once

#include <cstdint>

#include "cube/cube_state.h"
#include "cube/real6.h"

namespace tatitati {

// Fills sinTable and cosTable: for each i = 0..360, r = i * (pi/180) rounded to Real6, then
// the sine and cosine of that r, each rounded to Real6.
void BuildAngleTables(CubeState& state);

// Rebuilds m11..m33 from angleA, angleB, angleC (each 0..360) and the tables; the rotation it
// stands for is Ry(-B) * Rx(A) * Rz(C).
void BuildRotationMatrix(CubeState& state);

// Copies the eight corners, x, y, z each, from the little-endian 16-bit entries of the vertex
// table starting at entry modelPos; leaves modelPos advanced by 24.
void LoadCubeModel(CubeState& state, const uint8_t* vertexTable);

// Turns the corner (x, y, z) by the stored matrix.
void RotateVertex(const CubeState& state, int16_t x, int16_t y, int16_t z, Real6& rx, Real6& ry,
                  Real6& rz);

// Projects a turned corner, seen from 200 units in front of the centre, with the current scale
// and the screen centre at column 243, row 140.
void ProjectVertex(const CubeState& state, Real6 rx, Real6 ry, Real6 rz, int16_t& sx, int16_t& sy);

// Advances the linear congruential seed (x 134775813, + 1, mod 2^32) and returns the new
// seed's share of n: (seed * n) / 2^32, in 0..n-1 (0 for n = 0).
uint16_t RandomBelow(uint32_t& seed, uint16_t n);

}  // namespace tatitati
