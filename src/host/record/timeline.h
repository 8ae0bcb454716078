#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/record/frame_writer.h"
#include "machine/display.h"
#include "machine/time.h"

namespace tatitati {

// A frame rate as an exact fraction, frames per second.
struct FrameRate {
  int64_t num;
  int64_t den;
};

// The VGA's own refresh, 125,875 / 1,796 Hz.
inline constexpr FrameRate kNativeFrameRate{kFrameRateNumerator, kFrameRateDenominator};

// When frame `k` of a recording at `rate` starts, from the recording's start (exact, rounded
// down to a tick).
Ticks RecordedFrameTime(FrameRate rate, int64_t k);

// Turns the frames of a run, which come at every retrace, into a recording's frames at a
// steady rate: recorded frame k, at start + k / rate, shows the newest frame of the run whose
// time is not after it. The recording starts with the frame `from` stands for (FirstFrameAt:
// the first whose retrace is at or after it, as the viewer shows it), at that frame's time, or
// with the screen a program left when `from` is after it; the frames before are not recorded. It
// never waits for pacing and hands each frame on as soon as it is known.
class Timeline {
 public:
  Timeline(FrameRate rate, Ticks from, FrameWriter& writer);

  // The next frame of the run (in order of time), with the picture shown for it instead of its
  // indices' colours, if any (RecordedFrame::pixels).
  void Offer(const Frame& frame, const uint32_t* pixels = nullptr);
  // The run ended at `end`: the frames up to it (none once the writer is done).
  void End(Ticks end);
  // When the newest frame of the run has been on the recording for `length`: from the first
  // recorded frame that shows it, or from the next one if none has yet. Frames up to then
  // come from End.
  Ticks HeldUntil(Ticks length) const;

  bool started() const { return started_; }
  Ticks start() const { return start_; }
  int64_t frames() const { return next_; }  // recorded so far

 private:
  Ticks NextTime() const { return start_ + RecordedFrameTime(rate_, next_); }
  void Emit();

  FrameRate rate_;
  Ticks from_;
  int64_t first_;  // the run's first frame to record
  FrameWriter& writer_;
  bool started_ = false;
  Ticks start_ = 0;
  int64_t next_ = 0;  // the recorded frame to come
  // The newest frame of the run so far.
  int64_t number_ = -1;
  int64_t last_emitted_number_ = -1;
  Ticks emitted_since_ = 0;  // when the last emitted frame of the run first showed
  std::array<uint8_t, kScreenBytes> indices_{};
  std::array<uint8_t, kPaletteBytes> palette_{};
  std::vector<uint32_t> pixels_;  // of the newest frame, when it has them
  bool has_pixels_ = false;
};

}  // namespace tatitati
