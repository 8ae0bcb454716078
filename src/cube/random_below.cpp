/*
 * Steps a 32-bit seed and scales it to 0..n-1, or 0 for n = 0.
 */
#include "cube/cube_engine.h"

namespace tatitati {

uint16_t RandomBelow(uint32_t& seed, uint16_t n) {
  seed = seed * 134775813u + 1u;
  return static_cast<uint16_t>((static_cast<uint64_t>(seed) * n) >> 32);
}

}  // namespace tatitati
