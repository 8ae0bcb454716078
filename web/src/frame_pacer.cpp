/*
 * Decides, frame by frame, whether the run shows a frame, skips it or waits. A frame's virtual
 * time is tied to the wall clock by one origin pair, set by the first question, by Restart or by
 * too long a lag. The cadence then says which frame, or mix of frames, belongs to a moment counted
 * from that origin. AnimationFrame must come before each new round of questions: it frees the
 * single show allowed per animation frame, and its times feed the measured rate from which the
 * cadence is rebuilt.
 */
#include "frame_pacer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tatitati {

namespace {
constexpr double kTicksPerMs = static_cast<double>(kTicksPerSecond) / 1000.0;
// An interval between animation frames this long is a pause between them, not a refresh.
constexpr double kLongestIntervalMs = 100.0;
// Intervals this close to the median are refreshes one after another.
constexpr double kNearMedian = 0.03;
}  // namespace

void FramePacer::SetMode(VideoSync mode) {
  const VideoSync wanted = mode == VideoSync::Blend ? VideoSync::Blend : VideoSync::Drop;
  if (wanted == mode_) return;
  mode_ = wanted;
  // The origin stays as it is, so a switch of mode doesn't shift when frames are due.
  cadence_ = Cadence(mode_, DisplayRate{hz_});
}

double FramePacer::DueMs(Ticks frame_time) const {
  return origin_ms_ + static_cast<double>(frame_time - origin_time_) / kTicksPerMs;
}

int64_t FramePacer::Index(Ticks frame_time) const {
  // Rounds to the nearest frame, so a time slightly off a whole number of periods still gets its
  // own index.
  return std::llround(static_cast<double>(frame_time - origin_time_) /
                      static_cast<double>(kFramePeriod));
}

double FramePacer::TicksAt(double at_ms) const {
  return (at_ms - origin_ms_) * kTicksPerMs;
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
    // The late frame becomes index 0, due now, and passes over the skip test.
    Restart(frame_time, now_ms);
  } else if (cadence_.At(TicksAt(now_ms)).frames[0] > Index(frame_time)) {
    return Step::kSkip;  // the newest frame due is a later one
  }
  // Waiting, not skipping, lets the same frame be asked about again, when a later one may have
  // overtaken it.
  if (shown_in_animation_frame_) return Step::kWait;
  shown_in_animation_frame_ = true;
  return Step::kShow;
}

FramePacer::Step FramePacer::NextMix(Ticks frame_time, double frame_ms, FrameMix& mix,
                                     std::array<Ticks, FrameMix::kMost>& times) {
  if (!started_) Restart(frame_time, frame_ms);
  if (frame_ms - DueMs(frame_time) > kMaxLagMs) Restart(frame_time, frame_ms);
  mix = cadence_.At(TicksAt(frame_ms));
  const int64_t index = Index(frame_time);
  const int64_t newest = mix.frames[mix.count - 1];
  if (newest > index) return Step::kSkip;
  if (newest < index || shown_in_animation_frame_) return Step::kWait;
  shown_in_animation_frame_ = true;
  for (int i = 0; i < mix.count; ++i) times[i] = origin_time_ + mix.frames[i] * kFramePeriod;
  return Step::kShow;
}

void FramePacer::AnimationFrame(double frame_ms) {
  AnimationFrame();
  const double interval = frame_ms - last_frame_ms_;
  const bool measured = last_frame_ms_ >= 0 && interval > 0 && interval < kLongestIntervalMs;
  // Kept even when the interval is rejected, so the next one doesn't span the pause too.
  last_frame_ms_ = frame_ms;
  if (!measured) return;
  intervals_[next_] = interval;
  next_ = (next_ + 1) % kKept;
  count_ = std::min(count_ + 1, kKept);
  if (count_ >= kEnough) Measure();
}

void FramePacer::Measure() {
  // In order (a few dozen, so by insertion: std::sort's code would outweigh it on the page).
  std::array<double, kKept> sorted = intervals_;
  for (int i = 1; i < count_; ++i)
    for (int j = i; j > 0 && sorted[j] < sorted[j - 1]; --j) std::swap(sorted[j], sorted[j - 1]);
  // The median lies within its own band, so at least one interval is used and the sum is above
  // zero.
  const double median = sorted[count_ / 2];
  double sum = 0;
  int used = 0;
  for (int i = 0; i < count_; ++i)
    if (std::abs(sorted[i] - median) <= kNearMedian * median) {
      sum += sorted[i];
      ++used;
    }
  const double hz = 1000.0 * used / sum;
  if (std::abs(hz - hz_) < 0.01) return;
  hz_ = hz;
  cadence_ = Cadence(mode_, DisplayRate{hz_});
}

DropCounts CountDrop(double hz, double seconds) {
  const Cadence cadence(VideoSync::Drop, DisplayRate{hz});
  const double lasts = cadence.frame_period() / cadence.refresh_period();  // in refreshes
  const auto refreshes = static_cast<int64_t>(seconds * hz);
  int64_t previous = -1, held = 0, left_out = 0, uneven = 0;
  for (int64_t k = 0; k < refreshes; ++k) {
    const int64_t frame = cadence.At(static_cast<double>(k) * cadence.refresh_period()).frames[0];
    if (frame == previous) {
      ++held;
      continue;
    }
    if (previous >= 0) {
      // With a length of 2.4 refreshes, 2 held is even (0.4 off) and 3 is uneven (0.6 off).
      if (std::abs(static_cast<double>(held) - lasts) >= 0.5) ++uneven;
      // Going from frame 6 to 8 leaves out one.
      left_out += frame - previous - 1;
    }
    previous = frame;
    held = 1;
  }
  return {static_cast<double>(left_out) / seconds, static_cast<double>(uneven) / seconds};
}

}  // namespace tatitati
