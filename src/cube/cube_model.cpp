/*
 * Unpacks the cube's eight corners, three signed entries each, starting at modelPos and leaving it
 * 24 entries on.
 */
#include <cstddef>

#include "cube/cube_engine.h"

namespace tatitati {
namespace {

int16_t Entry(const uint8_t* table, int16_t index) {
  const uint8_t* p = table + 2 * static_cast<std::ptrdiff_t>(index);
  // Built from bytes, low one first, whatever the host's order: 0xFE, 0xFF gives -2.
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

void LoadCubeModel(CubeState& state, const uint8_t* vertexTable) {
  for (int i = 0; i < 8; ++i) {
    state.modelX[i] = Entry(vertexTable, state.modelPos);
    state.modelY[i] = Entry(vertexTable, static_cast<int16_t>(state.modelPos + 1));
    state.modelZ[i] = Entry(vertexTable, static_cast<int16_t>(state.modelPos + 2));
    state.modelPos = static_cast<int16_t>(state.modelPos + 3);
  }
}

}  // namespace tatitati
