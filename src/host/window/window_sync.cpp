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
  sync_.checked = now;
  const DisplayRate display = Display();
  const VideoSync mode = Resolve(sync_.asked, display);
  const std::optional<MatchedRate> matched =
      mode == VideoSync::Match ? MatchRate(display) : std::nullopt;
  const double speed = matched ? matched->speed : 1;
  if (mode != pacer_.mode() || speed != pacer_.speed()) sync_.aligned = false;
  if (mode == VideoSync::Blend &&
      (!sync_.cadence || sync_.cadence->mode() != VideoSync::Blend ||
       std::abs(sync_.cadence->refresh_period() - Cadence(mode, display).refresh_period()) > 1)) {
    sync_.cadence.emplace(mode, display);
  }
  if (mode != VideoSync::Blend) {
    sync_.cadence.reset();
    sync_.blender.Clear();
  }
  pacer_.SetMode(mode, speed, t, now);
  // The line again only when the display is seen otherwise: the check comes every second.
  if (sync_.line.empty() || display.hz != sync_.described.hz ||
      display.min_hz != sync_.described.min_hz)
    sync_.line = DescribeSync(sync_.asked, display);
  sync_.described = display;
}

void WindowPlayer::BlendUntil(const Frame& frame) {
  for (;;) {
    if (sync_.blender.empty()) {
      loop_->Wait(frame.time, frame.number);
      return;
    }
    const HostNanos end = pacer_.RefreshEnd(HostNow());
    // That refresh spans this frame: it is shown once the next frame has come.
    if (end > pacer_.Due(frame.time)) return;
    loop_->Wait(pacer_.VirtualAt(end), frame.number);
    if (viewer_->target()) return;
    PresentMix(HostNow());
  }
}

void WindowPlayer::PresentMix(HostNanos now) {
  const FrameMix mix =
      sync_.cadence->At(static_cast<double>(pacer_.VirtualAt(now) - RetraceStart(0)));
  std::array<Frame, FrameMix::kMost> frames{};
  for (int i = 0; i < mix.count; ++i) frames[i] = sync_.blender.Held(mix.frames[i]);
  const uint32_t* sharp = sync_.blender.Mix(mix);
  const Frame& newest = frames[mix.count - 1];
  if (!view_.status || now - view_.status_drawn >= kNanosPerSecond / 10) {
    window_.SetOverlay(OverlayLines(newest.number, newest.time), OverlayAtBottom());
    view_.status_drawn = now;
  }
  const bool presented = window_.ShowMix(frames.data(), mix.weights.data(), mix.count, sharp);
  if (presented) CheckLook();
  viewer_->Showing(newest.number, newest.time);
  pacer_.Presented(now, presented ? std::optional(HostNow()) : std::nullopt);
}

void WindowPlayer::AfterPresent(const Frame& frame) {
  const HostNanos now = HostNow();
  if (!sync_.aligned && (pacer_.mode() == VideoSync::Exact || pacer_.mode() == VideoSync::Match) &&
      pacer_.knows_refresh() && !pacer_.meter().variable()) {
    pacer_.Align(frame.time, pacer_.last_refresh());
    sync_.aligned = true;
  }
  if (now - sync_.checked >= kSyncCheck) UpdateSync(frame.time, now);
}

}  // namespace tatitati
