#pragma once

#include "machine/time.h"
#include "run/run_map.h"

namespace tatitati::testing {

constexpr Ticks Seconds(double s) {
  return static_cast<Ticks>(s * kTicksPerSecond);
}

// A run's map of round numbers for the viewer's tests: scenes at 0, 10 s, 20 s and 30 s; the
// last frame is the last retrace before 40 s.
inline RunMap SmallMap() {
  RunMap map;
  map.scene_starts = {Ticks{0}, Seconds(10), Seconds(20), Seconds(30)};
  map.last_frame = FirstFrameAt(Seconds(40)) - 1;
  map.last_time = RetraceStart(map.last_frame);
  return map;
}

}  // namespace tatitati::testing
