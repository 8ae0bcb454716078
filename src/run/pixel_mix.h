#pragma once

#include <cstdint>

namespace tatitati {

// The one rule by which a refresh that spans frames mixes their pictures (--video-sync blend in
// the window, ?sync=blend on the page): `count` pictures of `pixels` 32-bit pixels each, by
// `weights` (256ths adding up to 256, as Cadence gives them in a FrameMix), into `out`. Each of
// the three low bytes (the colour channels, in whatever order a host keeps them) is mixed and
// rounded on its own, so a pixel equal in every picture gives itself exactly; the top byte (an
// unused X or an opaque alpha) is the first picture's.
void MixPixels(const uint32_t* const* pictures, const int* weights, int count, int pixels,
               uint32_t* out);

}  // namespace tatitati
