#include "host/window/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace tatitati {
namespace {

constexpr HostNanos kMs = kNanosPerMillisecond;
constexpr HostNanos k60Hz = kNanosPerSecond / 60;
// The first frame of the simulated runs, and where host time 0 is tied to it.
constexpr int64_t kFirstFrame = 10;

// A monitor for the simulated window: it refreshes every `period` from `phase` on. With vsync a
// present waits for the next refresh and shows then; without it a present shows at the next
// refresh after it.
struct Monitor {
  HostNanos period = k60Hz;
  HostNanos phase = 0;
  bool vsync = false;

  HostNanos NextRefresh(HostNanos t) const {
    const HostNanos k = (t - phase + period - 1) / period;
    return phase + std::max<HostNanos>(0, k) * period;
  }
};

struct Present {
  int64_t frame;
  HostNanos issued;  // when the window presented it
  HostNanos shown;   // the refresh that shows it
};

struct PacedRun {
  std::vector<Present> presents;
  std::vector<HostNanos> returned;  // when each frame's ShowFrame returned
};

struct Scenario {
  Monitor monitor;
  int64_t frames = 2000;
  // Host time the virtual PC takes to produce frame n after the previous one returned.
  std::function<HostNanos(int64_t)> work = [](int64_t) { return HostNanos{0}; };
  // A pause: starts while waiting for this frame, lasts this long.
  std::optional<int64_t> pause_at_frame;
  HostNanos pause_length = 0;
};

// Hands a run's frames to a pacer on a simulated clock the way the window's frame sink does:
// wait until the frame is due (pausing there if asked), present it if the pacer says so.
PacedRun Simulate(const Scenario& s, Pacer& pacer) {
  PacedRun run;
  HostNanos now = 0;
  for (int64_t n = kFirstFrame; n < kFirstFrame + s.frames; ++n) {
    const Ticks t = RetraceStart(n);
    now += s.work(n);
    if (!pacer.started()) pacer.Start(t, now);
    if (s.pause_at_frame == n) {
      pacer.Pause(now);
      now += s.pause_length;
      pacer.Resume(now);
    }
    now = std::max(now, pacer.Due(t));
    if (pacer.ShouldPresent(t, now)) {
      const HostNanos issued = now;
      const HostNanos shown = s.monitor.NextRefresh(now + (s.monitor.vsync ? 1 : 0));
      if (s.monitor.vsync) now = shown;
      run.presents.push_back({n, issued, shown});
      pacer.Presented(issued, now);
    }
    run.returned.push_back(now);
  }
  return run;
}

// The frame each refresh in [from, to) shows: the newest presented before it (-1: none yet).
std::vector<int64_t> ShownAtRefreshes(const PacedRun& run, const Monitor& m, HostNanos from,
                                      HostNanos to) {
  std::vector<int64_t> shown;
  size_t next = 0;
  int64_t current = -1;
  for (HostNanos r = m.NextRefresh(from); r < to; r += m.period) {
    while (next < run.presents.size() && run.presents[next].shown <= r)
      current = run.presents[next++].frame;
    shown.push_back(current);
  }
  return shown;
}

// The newest frame due at host time `at` when frame kFirstFrame was shown at 0.
int64_t NewestDue(const Pacer& pacer, HostNanos at) {
  int64_t n = kFirstFrame + at / (kFramePeriod * 1000 / kTicksPerMicrosecond) + 2;
  while (pacer.Due(RetraceStart(n)) > at) --n;
  return n;
}

TEST(Pacer, DueTimesAreExactFromTheFirstShownFrameOn) {
  Pacer pacer(k60Hz, false);
  const Ticks first = RetraceStart(7);
  pacer.Start(first, 5 * kMs);
  EXPECT_EQ(pacer.Due(first), 5 * kMs);
  // 14,368,000 ticks at 1,007 per microsecond: 14,268,123.1 ns.
  EXPECT_EQ(pacer.Due(first + kFramePeriod), 5 * kMs + 14'268'123);
  // Measured from the first frame each time, so an hour is an hour to the nanosecond.
  EXPECT_EQ(pacer.Due(first + 3600 * kTicksPerSecond), 5 * kMs + 3600 * kNanosPerSecond);
  // 125,875 frames are exactly 1,796 s.
  EXPECT_EQ(pacer.Due(first + 125'875 * kFramePeriod), 5 * kMs + 1796 * kNanosPerSecond);
}

TEST(Pacer, NoFrameReturnsBeforeItsTime) {
  for (bool vsync : {false, true}) {
    SCOPED_TRACE(vsync ? "vsync" : "no vsync");
    Scenario s;
    s.monitor.vsync = vsync;
    Pacer pacer(s.monitor.period, s.monitor.vsync);
    const PacedRun run = Simulate(s, pacer);
    for (int64_t i = 0; i < s.frames; ++i)
      ASSERT_GE(run.returned[i], pacer.Due(RetraceStart(kFirstFrame + i))) << "frame " << i;
  }
}

// 70.086 frames a second on monitors of other rates: every refresh shows the newest frame that
// is due (with vsync: that was due a moment, 1 ms, before the refresh, since a present must be
// issued before the refresh it waits for), none is shown early, and no refresh shows a frame
// older than the one before.
TEST(Pacer, EachRefreshShowsTheNewestDueFrame) {
  struct Case {
    const char* name;
    HostNanos monitor_period;
    bool vsync;
    HostNanos told_period;  // what the display reports
    HostNanos lead;         // the frame shown was due this long before the refresh
  };
  const HostNanos hz59_94 = kNanosPerSecond * 1001 / 60'000;
  for (const Case& c : {
           Case{"60 Hz", k60Hz, false, k60Hz, 0},
           Case{"60 Hz vsync", k60Hz, true, k60Hz, kMs},
           Case{"75 Hz", kNanosPerSecond / 75, false, kNanosPerSecond / 75, 0},
           Case{"144 Hz vsync", kNanosPerSecond / 144, true, kNanosPerSecond / 144, kMs},
           Case{"50 Hz vsync", kNanosPerSecond / 50, true, kNanosPerSecond / 50, kMs},
           Case{"59.94 Hz vsync told 60", hz59_94, true, k60Hz, kMs + 100'000},
       }) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.monitor = {c.monitor_period, 3 * kMs, c.vsync};
    Pacer pacer(c.told_period, c.vsync);
    const PacedRun run = Simulate(s, pacer);
    const HostNanos end = run.presents.back().shown;
    const HostNanos first = s.monitor.NextRefresh(100 * kMs);
    const std::vector<int64_t> shown = ShownAtRefreshes(run, s.monitor, first, end);
    int64_t previous = -1;
    for (size_t i = 0; i < shown.size(); ++i) {
      const HostNanos refresh = first + static_cast<HostNanos>(i) * c.monitor_period;
      ASSERT_LE(shown[i], NewestDue(pacer, refresh)) << "refresh at " << refresh;
      ASSERT_GE(shown[i], NewestDue(pacer, refresh - c.lead)) << "refresh at " << refresh;
      ASSERT_GE(shown[i], previous);
      previous = shown[i];
    }
  }
}

// On a 60 Hz monitor the 70 Hz frames that no refresh would show are not presented with vsync,
// and every refresh gets a new frame: no refresh repeats the one before.
TEST(Pacer, VsyncPresentsOncePerRefreshWithoutRepeats) {
  Scenario s;
  s.monitor = {k60Hz, 0, true};
  Pacer pacer(k60Hz, true);
  const PacedRun run = Simulate(s, pacer);
  for (size_t i = 1; i < run.presents.size(); ++i) {
    ASSERT_GT(run.presents[i].shown, run.presents[i - 1].shown) << "present " << i;
    ASSERT_EQ(run.presents[i].shown - run.presents[i - 1].shown, k60Hz) << "present " << i;
  }
}

TEST(Pacer, AnHourPlaysWithoutDrift) {
  Scenario s;
  s.monitor = {k60Hz, 0, true};
  s.frames = 3600 * kFrameRateNumerator / kFrameRateDenominator;
  Pacer pacer(k60Hz, true);
  const PacedRun run = Simulate(s, pacer);
  const Present& last = run.presents.back();
  const HostNanos due = pacer.Due(RetraceStart(last.frame));
  EXPECT_GE(last.shown, due);
  EXPECT_LE(last.shown - due, k60Hz);
  EXPECT_NEAR(static_cast<double>(run.returned.back()), 3600.0 * kNanosPerSecond, 2.0 * k60Hz);
}

// The host is busy for a moment (60 ms between two frames): the frames it missed are skipped,
// not presented one after another to catch up, and the run keeps its time.
TEST(Pacer, AStallIsSkippedNotCaughtUpInABurst) {
  for (bool vsync : {false, true}) {
    SCOPED_TRACE(vsync ? "vsync" : "no vsync");
    Scenario s;
    s.monitor = {k60Hz, 0, vsync};
    s.work = [](int64_t n) { return n == kFirstFrame + 500 ? 60 * kMs : 0; };
    Pacer pacer(k60Hz, vsync);
    const PacedRun run = Simulate(s, pacer);
    std::vector<int64_t> missed;
    for (size_t i = 0; i < run.presents.size(); ++i) {
      const Present& p = run.presents[i];
      // Each presented frame was the newest due when it was presented ...
      ASSERT_GT(pacer.Due(RetraceStart(p.frame + 1)), p.issued) << "frame " << p.frame;
      // ... and no two presents follow each other at once.
      if (i == 0) continue;
      if (!vsync) {
        ASSERT_GE(p.issued - run.presents[i - 1].issued, kMs) << "frame " << p.frame;
      }
      for (int64_t n = run.presents[i - 1].frame + 1; n < p.frame; ++n) missed.push_back(n);
    }
    // The frames skipped are those the stall overtook (with vsync also the 70 Hz frames no
    // 60 Hz refresh shows).
    EXPECT_TRUE(std::find(missed.begin(), missed.end(), kFirstFrame + 500) != missed.end());
    EXPECT_TRUE(std::find(missed.begin(), missed.end(), kFirstFrame + 502) != missed.end());
    if (!vsync) {
      EXPECT_EQ(missed.size(), 3u);
    }
    EXPECT_LE(run.returned.back() - pacer.Due(RetraceStart(kFirstFrame + s.frames - 1)), k60Hz);
  }
}

// A host that cannot keep up at all still shows frames, at least every 100 ms.
TEST(Pacer, AHostThatFallsBehindStillShowsFrames) {
  Scenario s;
  s.work = [](int64_t) { return 20 * kMs; };
  s.frames = 200;
  Pacer pacer(k60Hz, false);
  const PacedRun run = Simulate(s, pacer);
  ASSERT_GE(run.presents.size(), 2u);
  for (size_t i = 1; i < run.presents.size(); ++i)
    ASSERT_LE(run.presents[i].issued - run.presents[i - 1].issued, 100 * kMs + 20 * kMs);
  EXPECT_GE(run.returned.back() - run.presents.back().issued, 0);
  EXPECT_LE(run.returned.back() - run.presents.back().issued, 120 * kMs);
}

// Pausing stops virtual time: every frame after the pause is due exactly the pause's length
// later than it would have been, and the frames are not hurried to make up for it.
TEST(Pacer, APauseShiftsTheRestOfTheRun) {
  Scenario plain;
  Pacer unpaused(k60Hz, false);
  const PacedRun reference = Simulate(plain, unpaused);

  Scenario paused = plain;
  paused.pause_at_frame = kFirstFrame + 300;
  paused.pause_length = 1234 * kMs;
  Pacer pacer(k60Hz, false);
  const PacedRun run = Simulate(paused, pacer);
  for (int64_t i = 0; i < plain.frames; ++i) {
    const HostNanos shift = i < 300 ? 0 : 1234 * kMs;
    ASSERT_EQ(run.returned[i], reference.returned[i] + shift) << "frame " << i;
  }
  EXPECT_EQ(pacer.Due(RetraceStart(kFirstFrame + 1000)),
            unpaused.Due(RetraceStart(kFirstFrame + 1000)) + 1234 * kMs);
}

TEST(Pacer, PausingTwiceOrResumingUnpausedChangesNothing) {
  Pacer pacer(k60Hz, false);
  pacer.Start(0, 0);
  pacer.Resume(50 * kMs);
  EXPECT_EQ(pacer.Due(kTicksPerSecond), kNanosPerSecond);
  pacer.Pause(100 * kMs);
  pacer.Pause(300 * kMs);
  EXPECT_TRUE(pacer.paused());
  pacer.Resume(600 * kMs);
  EXPECT_FALSE(pacer.paused());
  EXPECT_EQ(pacer.Due(kTicksPerSecond), kNanosPerSecond + 500 * kMs);
}

// A display with a variable refresh rate shows a present when it comes, at most `period` after
// the one before, and the present returns then.
PacedRun SimulateVariable(Pacer& pacer, HostNanos shortest, int64_t frames) {
  PacedRun run;
  HostNanos now = 0;
  HostNanos last_shown = -shortest;
  for (int64_t n = kFirstFrame; n < kFirstFrame + frames; ++n) {
    const Ticks t = RetraceStart(n);
    if (!pacer.started()) pacer.Start(t, now);
    now = std::max(now, pacer.Due(t));
    if (pacer.ShouldPresent(t, now)) {
      const HostNanos issued = now;
      const HostNanos shown = std::max(now + 50'000, last_shown + shortest);
      last_shown = shown;
      now = shown;
      run.presents.push_back({n, issued, shown});
      pacer.Presented(issued, now);
    }
    run.returned.push_back(now);
  }
  return run;
}

// The presents' returns tell a variable rate from a fixed one: on a fixed rate they lie on the
// refreshes' grid (and the rate is measured, 59.94 Hz told as 60), on a variable one they follow
// the frames. In exact, each frame then gets a refresh of its own at its time.
TEST(Pacer, TellsAVariableRefreshRateFromThePresentsReturns) {
  const HostNanos hz144 = kNanosPerSecond / 144;
  {
    Pacer pacer(hz144, true);
    pacer.SetMode(VideoSync::Exact, 1, 0, 0);
    const PacedRun run = SimulateVariable(pacer, hz144, 400);
    EXPECT_TRUE(pacer.meter().variable());
    ASSERT_EQ(run.presents.size(), 400u);
    for (const Present& p : run.presents)
      ASSERT_LE(p.shown - pacer.Due(RetraceStart(p.frame)), kMs) << "frame " << p.frame;
  }
  struct Fixed {
    HostNanos period;
    HostNanos told;
  };
  for (const Fixed& f :
       {Fixed{k60Hz, k60Hz}, Fixed{hz144, hz144}, Fixed{kNanosPerSecond * 1001 / 60'000, k60Hz}}) {
    SCOPED_TRACE(f.period);
    for (VideoSync mode : {VideoSync::Drop, VideoSync::Exact}) {
      Scenario s;
      s.monitor = {f.period, 3 * kMs, true};
      s.frames = 400;
      Pacer pacer(f.told, true);
      pacer.SetMode(mode, 1, 0, 0);
      Simulate(s, pacer);
      EXPECT_FALSE(pacer.meter().variable());
      EXPECT_NEAR(static_cast<double>(pacer.refresh_period()), static_cast<double>(f.period), 2000);
    }
  }
}

// On a display at twice the VGA's rate, exact ties the frames to the refreshes once a present
// has returned at one: from then on each frame is presented just before a refresh and shown
// there, within a millisecond of its time, and held for two refreshes.
TEST(Pacer, ExactTiesTheFramesToAVgaMultiplesRefreshes) {
  const HostNanos period = kFramePeriod * 1000 / kTicksPerMicrosecond / 2;
  Scenario s;
  s.monitor = {period, 5 * kMs + 123'456, true};
  s.frames = 1000;
  Pacer pacer(period, true);
  pacer.SetMode(VideoSync::Exact, 1, 0, 0);
  PacedRun run;
  HostNanos now = 0;
  bool aligned = false;
  for (int64_t n = kFirstFrame; n < kFirstFrame + s.frames; ++n) {
    const Ticks t = RetraceStart(n);
    if (!pacer.started()) pacer.Start(t, now);
    now = std::max(now, pacer.Due(t));
    ASSERT_TRUE(pacer.ShouldPresent(t, now)) << "frame " << n;
    const HostNanos issued = now;
    now = s.monitor.NextRefresh(now + 1);
    run.presents.push_back({n, issued, now});
    pacer.Presented(issued, now);
    if (!aligned && pacer.knows_refresh()) {
      pacer.Align(t, pacer.last_refresh());
      aligned = true;
    }
  }
  for (size_t i = 10; i < run.presents.size(); ++i) {
    const Present& p = run.presents[i];
    ASSERT_LE(p.shown - pacer.Due(RetraceStart(p.frame)), kMs) << "frame " << p.frame;
    ASSERT_EQ(p.shown - run.presents[i - 1].shown, 2 * period) << "frame " << p.frame;
  }
}

// Match plays faster by its speed: frame n is due n periods of the matched rate on.
TEST(Pacer, MatchPlaysAtItsSpeed) {
  Pacer pacer(kNanosPerSecond / 144, true);
  pacer.Start(RetraceStart(0), 0);
  pacer.SetMode(VideoSync::Match, 72 / kVgaHz, RetraceStart(0), 0);
  EXPECT_NEAR(static_cast<double>(pacer.Due(RetraceStart(72))), 1e9, 2);
  EXPECT_NEAR(static_cast<double>(pacer.VirtualAt(kNanosPerSecond) - RetraceStart(0)),
              72.0 * kFramePeriod, 2);
}

}  // namespace
}  // namespace tatitati
