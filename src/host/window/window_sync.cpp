// How the window meets the display's refreshes (--video-sync): the mode the display allows,
// blend's mixed refreshes, and exact's and match's tie to the refreshes.

#include <array>

#include "host/window/window_play.h"

namespace tatitati {
namespace {

// The mode is found again this often from what the presents tell of the display.
constexpr HostNanos kSyncCheck = kNanosPerSecond;

}  // namespace

DisplayRate WindowPlayer::Display() const {
  const RefreshMeter& meter = pacer_.meter();
  const double hz = static_cast<double>(kNanosPerSecond) / static_cast<double>(meter.period());
  // A variable rate seen from the presents: its range is not told, only that it follows them.
  return meter.variable() ? DisplayRate{hz, 1} : DisplayRate{hz, 0};
}

void WindowPlayer::UpdateSync(Ticks t, HostNanos now) {
  sync_checked_ = now;
  const DisplayRate display = Display();
  const VideoSync mode = Resolve(asked_sync_, display);
  const std::optional<MatchedRate> matched =
      mode == VideoSync::Match ? MatchRate(display) : std::nullopt;
  const double speed = matched ? matched->speed : 1;
  if (mode != pacer_.mode() || speed != pacer_.speed()) aligned_ = false;
  if (mode == VideoSync::Blend &&
      (!cadence_ || cadence_->mode() != VideoSync::Blend ||
       std::abs(cadence_->refresh_period() - Cadence(mode, display).refresh_period()) > 1)) {
    cadence_.emplace(mode, display);
  }
  if (mode != VideoSync::Blend) {
    cadence_.reset();
    blender_.Clear();
  }
  pacer_.SetMode(mode, speed, t, now);
  // The line again only when the display is seen otherwise: the check comes every second.
  if (sync_line_.empty() || display.hz != described_.hz || display.min_hz != described_.min_hz)
    sync_line_ = DescribeSync(asked_sync_, display);
  described_ = display;
}

void WindowPlayer::BlendUntil(const Frame& frame) {
  for (;;) {
    if (blender_.empty()) {
      WaitFor(frame.time, frame.number, false);
      return;
    }
    const HostNanos end = pacer_.RefreshEnd(HostNow());
    // That refresh spans this frame: it is shown once the next frame has come.
    if (end > pacer_.Due(frame.time)) return;
    WaitFor(pacer_.VirtualAt(end), frame.number, false);
    if (viewer_->target()) return;
    PresentMix(HostNow());
  }
}

void WindowPlayer::PresentMix(HostNanos now) {
  const FrameMix mix = cadence_->At(static_cast<double>(pacer_.VirtualAt(now) - RetraceStart(0)));
  std::array<Frame, FrameMix::kMost> frames{};
  for (int i = 0; i < mix.count; ++i) frames[i] = blender_.Held(mix.frames[i]);
  const uint32_t* sharp = blender_.Mix(mix);
  const Frame& newest = frames[mix.count - 1];
  if (!status_ || now - status_drawn_ >= kNanosPerSecond / 10) {
    window_.SetOverlay(OverlayLines(newest.number, newest.time), OverlayAtBottom());
    status_drawn_ = now;
  }
  const bool presented = window_.ShowMix(frames.data(), mix.weights.data(), mix.count, sharp);
  if (presented) CheckLook();
  viewer_->Showing(newest.number, newest.time);
  pacer_.Presented(now, presented ? std::optional(HostNow()) : std::nullopt);
}

void WindowPlayer::AfterPresent(const Frame& frame) {
  const HostNanos now = HostNow();
  if (!aligned_ && (pacer_.mode() == VideoSync::Exact || pacer_.mode() == VideoSync::Match) &&
      pacer_.knows_refresh() && !pacer_.meter().variable()) {
    pacer_.Align(frame.time, pacer_.last_refresh());
    aligned_ = true;
  }
  if (now - sync_checked_ >= kSyncCheck) UpdateSync(frame.time, now);
}

}  // namespace tatitati
