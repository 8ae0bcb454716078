#include "cube/real6.h"

#include <stdexcept>

namespace tatitati {

Real6 Real6::Round(const Extended& value) {
  if (value.IsZero()) return Real6();
  uint64_t kept = value.significand >> 24;  // 40 bits, the leading one included
  int32_t exponent = value.exponent;
  if (((value.significand >> 23) & 1) != 0) {
    ++kept;
    if ((kept >> 40) != 0) {
      kept >>= 1;
      ++exponent;
    }
  }
  const int32_t biased = exponent + 129;
  if (biased < 1) return Real6();
  if (biased > 255) throw std::logic_error("Real6: value too large");
  return Real6(static_cast<uint64_t>(biased) | ((kept & kFractionMask) << 8) |
               (uint64_t{value.negative} << 47));
}

}  // namespace tatitati
