/*
 * Ties virtual time to wall time through one origin pair, which Restart moves, and judges each
 * frame by when it and its successor fall due.
 */
#include "frame_pacer.h"

namespace tatitati {

namespace {
constexpr double kTicksPerMs = static_cast<double>(kTicksPerSecond) / 1000.0;
}  // namespace

double FramePacer::DueMs(Ticks frame_time) const {
  return origin_ms_ + static_cast<double>(frame_time - origin_time_) / kTicksPerMs;
}

void FramePacer::Restart(Ticks frame_time, double now_ms) {
  started_ = true;
  origin_time_ = frame_time;
  origin_ms_ = now_ms;
}

FramePacer::Step FramePacer::Next(Ticks frame_time, double now_ms) {
  if (!started_) Restart(frame_time, now_ms);
  const double due_ms = DueMs(frame_time);
  if (due_ms > now_ms) return Step::kWait;
  if (now_ms - due_ms > kMaxLagMs) {
    Restart(frame_time, now_ms);
  } else if (DueMs(frame_time + kFramePeriod) <= now_ms) {
    return Step::kSkip;
  }
  // A frame that has just restarted the clock comes through here too, so even then one animation
  // frame shows at most one.
  if (shown_in_animation_frame_) return Step::kWait;
  shown_in_animation_frame_ = true;
  return Step::kShow;
}

}  // namespace tatitati
