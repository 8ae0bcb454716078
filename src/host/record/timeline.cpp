#include "host/record/timeline.h"

#include <algorithm>
#include <cstring>

#include "run/time_point.h"

namespace tatitati {

Ticks RecordedFrameTime(FrameRate rate, int64_t k) {
  // k * den / num seconds, split so that the product cannot overflow on long recordings.
  const int64_t per_cycle = rate.den * kTicksPerSecond;  // ticks of `num` frames
  return k / rate.num * per_cycle + k % rate.num * per_cycle / rate.num;
}

Timeline::Timeline(FrameRate rate, Ticks from, FrameWriter& writer)
    : rate_(rate), from_(from), first_(FirstFrameAt(from)), writer_(writer) {}

void Timeline::Offer(const Frame& frame, const uint32_t* pixels) {
  // The screen a program left (timed before the retrace it is numbered as) stays on after it:
  // it is the frame of any later time.
  const bool last_screen = frame.time < RetraceStart(frame.number);
  if (frame.number < first_ && !last_screen) return;
  if (!started_) {
    started_ = true;
    start_ = std::max(from_, frame.time);
  }
  // The recorded frames before this one show the frame before it.
  while (number_ >= 0 && NextTime() < frame.time) Emit();
  number_ = frame.number;
  std::memcpy(indices_.data(), frame.indices, kScreenBytes);
  std::memcpy(palette_.data(), frame.palette, kPaletteBytes);
  has_pixels_ = pixels != nullptr;
  if (pixels) pixels_.assign(pixels, pixels + kScreenBytes);
  // Later frames of the run come later, so one due exactly now shows this frame.
  while (NextTime() == frame.time) Emit();
}

void Timeline::End(Ticks end) {
  if (!started_) return;
  while (NextTime() < end && !writer_.Done()) Emit();
}

Ticks Timeline::HeldUntil(Ticks length) const {
  return (number_ == last_emitted_number_ ? emitted_since_ : NextTime()) + length;
}

void Timeline::Emit() {
  const bool repeat = number_ == last_emitted_number_;
  if (!repeat) emitted_since_ = NextTime();
  writer_.Add(RecordedFrame{indices_.data(), palette_.data(), next_,
                            RecordedFrameTime(rate_, next_), repeat,
                            has_pixels_ ? pixels_.data() : nullptr});
  last_emitted_number_ = number_;
  ++next_;
}

}  // namespace tatitati
