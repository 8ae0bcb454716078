#pragma once

#include <cstdint>
#include <optional>

#include "machine/time.h"
#include "run/cadence.h"
#include "run/refresh_meter.h"

namespace tatitati {

// A moment on the host's monotonic clock, in nanoseconds.
using HostNanos = int64_t;

inline constexpr HostNanos kNanosPerSecond = 1'000'000'000;
inline constexpr HostNanos kNanosPerMillisecond = 1'000'000;

// Ties the virtual PC's clock to the host's, so that each frame is shown at its virtual time:
// the first frame shown is shown at once, and every later one at the same distance from it in
// real time as in virtual time. A pause stops virtual time, which shifts the tie by the
// pause's length.
//
// Frames are handed over faster than real time; the window waits for each to be due and then
// asks whether to present it. A frame is worth presenting if it is still the newest due frame
// when the monitor next shows a picture: without vsync a present shows at the next refresh,
// so that is any frame whose successor is not due yet; with vsync a present waits for the
// next refresh and returns there, which tells the refresh times, and a frame is skipped when
// its successor will be due by that refresh. So 70 Hz frames on a 60 Hz monitor leave out one
// frame in seven, evenly, and a run that fell behind (the host was busy) skips what it missed
// instead of showing it in a burst.
//
// In exact (SetMode) every frame is presented at its time unless its successor is due already:
// on a variable refresh rate the display shows each then, and on a VGA multiple the frames tie
// to the refreshes (Align). In match the frames come at the matched rate (SetSpeed). Blend
// presents on the grid of refreshes itself (RefreshEnd), the mix Cadence gives for each.
class Pacer {
 public:
  // `refresh_period`: how often the monitor shows a new picture; `vsync`: whether a present
  // waits for the monitor's refresh.
  Pacer(HostNanos refresh_period, bool vsync) : vsync_(vsync), meter_(refresh_period) {}

  // The window's renderer changed: its presents now wait for the refresh or not.
  void SetVsync(bool vsync) {
    vsync_ = vsync;
    have_refresh_ = false;
    meter_.Reset();
  }
  // The display's mode changed (a fullscreen mode of its own): its period as the system says.
  void SetRefreshPeriod(HostNanos period) {
    have_refresh_ = false;
    meter_.SetNominal(period);
  }
  // The presentation mode (resolved: not auto) and the pace of virtual time against real
  // time (match's; 1 otherwise), from the frame at virtual time `t`, due at `now`, on.
  void SetMode(VideoSync mode, double speed, Ticks t, HostNanos now);
  VideoSync mode() const { return mode_; }
  double speed() const { return speed_; }
  // How the display refreshes, as the presents' returns tell (RefreshMeter).
  const RefreshMeter& meter() const { return meter_; }
  // The period of the display's refreshes: measured, or as the system says.
  HostNanos refresh_period() const { return meter_.period(); }

  bool started() const { return started_; }
  // The frame at virtual time `t` is the first, shown at host time `now`; again after a move
  // to another frame, which keeps the pause.
  void Start(Ticks t, HostNanos now);

  // When virtual time `t` comes on the host clock (after Start; not while paused).
  HostNanos Due(Ticks t) const;
  // The virtual time that host time `at` stands for (Due's inverse, to the tick).
  Ticks VirtualAt(HostNanos at) const;
  // The first moment after `now` at which a present is issued for the next refresh (a margin
  // before it): on the refreshes the presents returned at, else on a grid of the display's
  // period from the first frame shown.
  HostNanos RefreshEnd(HostNanos now) const;
  // Ties virtual time so that the frame at `t` is due just before the refresh at `refresh`
  // (the margin a present needs): frames at a VGA multiple then meet the refreshes.
  void Align(Ticks t, HostNanos refresh);
  // Whether a present has returned at a refresh, and the last one.
  bool knows_refresh() const { return have_refresh_; }
  HostNanos last_refresh() const { return last_refresh_; }

  bool paused() const { return paused_; }
  // The user's speed (--speed, [ and ]): virtual time goes `speed` times as fast as real time
  // (1/2: slow motion), on top of match's pace, from the next Start.
  void SetSpeed(double speed) { user_speed_ = speed; }
  void Pause(HostNanos now);
  void Resume(HostNanos now);

  // Whether the frame at `t`, now due, is worth presenting (see above). After a long time
  // without a present, any frame is, so that a host that cannot keep up still shows some.
  bool ShouldPresent(Ticks t, HostNanos now) const;
  // The frame asked about went on screen at `issued`: by a present that returned at
  // `returned`, or without one, as the picture was on screen already.
  void Presented(HostNanos issued, std::optional<HostNanos> returned);

 private:
  // A stale frame is presented after this long without a present.
  static constexpr HostNanos kLongestGap = 100 * kNanosPerMillisecond;
  // A frame due this close before a refresh may miss it: its predecessor is presented instead.
  static constexpr HostNanos kRefreshMargin = kNanosPerMillisecond;
  // A present that took this long waited for a refresh, so it returned at one. (A driver may
  // queue a present and return at once; that tells nothing.)
  static constexpr HostNanos kWaitedForRefresh = 2 * kNanosPerMillisecond;

  bool vsync_;
  RefreshMeter meter_;
  VideoSync mode_ = VideoSync::Drop;
  double speed_ = 1;  // match's
  bool started_ = false;
  Ticks origin_ticks_ = 0;     // a virtual time ...
  HostNanos origin_host_ = 0;  // ... and the host time it is shown at
  bool paused_ = false;
  HostNanos paused_at_ = 0;
  double user_speed_ = 1.0;
  HostNanos last_present_ = 0;
  bool have_refresh_ = false;  // with vsync, once a present has returned at a refresh
  HostNanos last_refresh_ = 0;
};

// The host's monotonic clock.
HostNanos HostNow();

}  // namespace tatitati
