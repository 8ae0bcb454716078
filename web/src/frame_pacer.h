#pragma once

#include "machine/time.h"

namespace tatitati {

// Paces a run against the browser's animation frames, as a window does against its refresh:
// each animation frame shows the newest frame of the run that is due by the wall clock, and
// frames that a newer one has overtaken are not shown at all. Wall time is in milliseconds (the
// page's clock); it only decides which frames are shown, never what they hold.
class FramePacer {
 public:
  enum class Step {
    kShow,  // show this frame now
    kSkip,  // a newer frame is already due: drop this one and go on with the run
    kWait,  // give the browser the next animation frame, then ask again
  };

  // What to do with the frame that starts at virtual time `frame_time`, at wall time `now_ms`.
  // The first frame asked about is due at once.
  Step Next(Ticks frame_time, double now_ms);

  // A new animation frame has begun (the page got control back and gave it again).
  void AnimationFrame() { shown_in_animation_frame_ = false; }

  // Makes `frame_time` due at `now_ms`, as after a pause: the run goes on where it was.
  void Restart(Ticks frame_time, double now_ms);

  // Falling further behind than this (a slow host, a throttled tab) restarts the clock at the
  // late frame rather than racing through everything that is overdue.
  static constexpr double kMaxLagMs = 250.0;

 private:
  double DueMs(Ticks frame_time) const;

  bool started_ = false;
  Ticks origin_time_ = 0;
  double origin_ms_ = 0.0;
  bool shown_in_animation_frame_ = false;
};

}  // namespace tatitati
