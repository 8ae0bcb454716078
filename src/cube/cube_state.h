#pragma once

#include <array>
#include <cstdint>

#include "cube/real6.h"

namespace tatitati {

// The cube engine's record, owned by the greets scene for its whole run and passed by
// reference to every engine operation. The scene builds the tables, zeroes the angles and
// modelPos and loads the model before its first frame; the zero defaults only keep a fresh
// record free of indeterminate values.
struct CubeState {
  std::array<Real6, 361> sinTable{};  // sine of index degrees, 0..360
  std::array<Real6, 361> cosTable{};  // cosine of index degrees, 0..360
  int16_t angleA = 0;                 // degrees, 0..359; turned about the x axis
  int16_t angleB = 0;                 // degrees, 0..359; turned about the y axis (negated)
  int16_t angleC = 0;                 // degrees, 0..359; turned about the z axis
  // The stored matrix; m12, m13 and m23 hold the opposite sign of their place in the rotation,
  // which RotateVertex subtracts.
  Real6 m11, m12, m13, m21, m22, m23, m31, m32, m33;
  int16_t modelPos = 0;             // read position in the vertex table, in 16-bit entries
  std::array<int16_t, 8> modelX{};  // the cube's corners in model coordinates
  std::array<int16_t, 8> modelY{};
  std::array<int16_t, 8> modelZ{};
  int16_t scale = 0;  // projection scale of the corner being projected
};

}  // namespace tatitati
