#pragma once

#include "cube/extended.h"

namespace tatitati {

struct SineCosine {
  Extended sine;
  Extended cosine;
};

// Sine and cosine of x radians, |x| < 8, each within the rounding of the extended format (the
// correctly rounded value, barring an argument whose sine lies within about 2^-115 of a
// rounding boundary). Integer arithmetic only, so every platform gets the same bits. Throws
// std::logic_error for |x| >= 8.
SineCosine SinCos(const Extended& x);

}  // namespace tatitati
