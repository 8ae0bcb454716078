#pragma once

#include <array>
#include <cstdint>

#include "machine/time.h"
#include "run/cadence.h"

namespace tatitati {

// Paces a run against the browser's animation frames by the window's cadence model (Cadence,
// src/run/cadence.h) at the display's rate, which it measures from the animation frames' own
// times. In drop (the default) each animation frame shows the newest frame of the run that is
// due by the wall clock, and frames that a newer one has overtaken are not shown at all; in
// blend an animation frame spanning frames shows their mix, by the shares of the refresh before
// it each covers (NextMix). Wall time is in milliseconds (the page's clock); it only decides
// which frames are shown, never what they hold.
class FramePacer {
 public:
  enum class Step {
    kShow,  // show this frame now (in blend: the mix NextMix gives)
    kSkip,  // a newer frame is already due: go on with the run (in blend, keep this one)
    kWait,  // give the browser the next animation frame, then ask again
  };

  // Drop or blend (other modes are drop: a page cannot present at a time of its own).
  void SetMode(VideoSync mode);
  VideoSync mode() const { return mode_; }

  // What to do with the frame that starts at virtual time `frame_time`, at wall time `now_ms`,
  // in drop. The first frame asked about is due at once.
  Step Next(Ticks frame_time, double now_ms);
  // The same in blend, for the animation frame that began at `frame_ms` (which draws the
  // refresh period before it): kShow once, when `frame_time` is the newest frame of that
  // period, with its frames' times and shares in `times` and `mix` (the first `mix.count`).
  Step NextMix(Ticks frame_time, double frame_ms, FrameMix& mix,
               std::array<Ticks, FrameMix::kMost>& times);

  // A new animation frame has begun (the page got control back and gave it again).
  void AnimationFrame() { shown_in_animation_frame_ = false; }
  // The same, with the animation frame's own time (requestAnimationFrame's): the intervals
  // between animation frames measure the display's rate.
  void AnimationFrame(double frame_ms);

  // The display's rate as measured (60 Hz until kEnough animation frames have come).
  double hz() const { return hz_; }
  bool measured() const { return count_ >= kEnough; }

  // Makes `frame_time` due at `now_ms`, as after a pause: the run goes on where it was.
  void Restart(Ticks frame_time, double now_ms);

  // Falling further behind than this (a slow host, a throttled tab) restarts the clock at the
  // late frame rather than racing through everything that is overdue.
  static constexpr double kMaxLagMs = 250.0;
  // The rate is the mean of the last kKept intervals between animation frames near their
  // median (a slow frame, a pause between, left out), once kEnough have come.
  static constexpr int kKept = 32;
  static constexpr int kEnough = 16;

 private:
  double DueMs(Ticks frame_time) const;
  // The frame at `frame_time` counted from the one the clock started at (0), and wall time
  // `at_ms` in ticks from that frame's due time: the cadence's terms.
  int64_t Index(Ticks frame_time) const;
  double TicksAt(double at_ms) const;
  void Measure();

  VideoSync mode_ = VideoSync::Drop;
  Cadence cadence_{VideoSync::Drop, DisplayRate{60}};
  bool started_ = false;
  Ticks origin_time_ = 0;
  double origin_ms_ = 0.0;
  bool shown_in_animation_frame_ = false;
  double hz_ = 60;
  std::array<double, kKept> intervals_{};
  int count_ = 0;
  int next_ = 0;
  double last_frame_ms_ = -1;
};

// What drop does at `hz`, counted on the cadence over `seconds` of refreshes: the frames left
// out a second and the frames a second held for more or fewer refreshes than their length
// (as the window's MeasureCadence counts them).
struct DropCounts {
  double left_out_per_second = 0;
  double uneven_per_second = 0;
};
DropCounts CountDrop(double hz, double seconds = 10);

}  // namespace tatitati
