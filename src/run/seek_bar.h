#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "machine/time.h"
#include "run/run_map.h"

namespace tatitati {

// The on-screen seek bar a viewer shows on a move and while paused (mpv's OSD bar): the whole
// run across its width, the frame on screen as the part filled, the scenes' starts as marks and
// the spans that flash shaded, as the page's scrub bar has them. Places are shares of the
// bar's width, 0 to 1; a host draws them at its own size.
struct SeekBarLook {
  double position = 0;                              // the frame on screen
  std::vector<double> scenes;                       // each scene's first frame but the first
  std::vector<std::pair<double, double>> flashing;  // from, to
};

// The bar for frame `shown` of the run `map` describes, with the spans (virtual times) that
// flash.
SeekBarLook SeekBarOf(const RunMap& map, int64_t shown,
                      const std::vector<std::pair<Ticks, Ticks>>& flashing);

// The frame at a share `at` of the bar (a click or a drag on it), within the run.
int64_t SeekBarFrame(const RunMap& map, double at);

}  // namespace tatitati
