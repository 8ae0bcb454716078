#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "frame_pacer.h"
#include "run/cadence.h"

namespace tatitati {
namespace {

using Step = FramePacer::Step;

constexpr double kPeriodMs = 1000.0 * kFramePeriod / kTicksPerSecond;  // about 14.286

// Feeds a run's frames (one per retrace, produced without delay) to a pacer whose page gives
// animation frames at the times given, and returns, for each animation frame, the number of the
// frame it showed (-1: none).
std::vector<int64_t> Play(const std::vector<double>& animation_frames_ms) {
  FramePacer pacer;
  std::vector<int64_t> shown(animation_frames_ms.size(), -1);
  int64_t frame = 0;
  for (std::size_t a = 0; a < animation_frames_ms.size(); ++a) {
    if (a > 0) pacer.AnimationFrame();
    for (Step step; (step = pacer.Next(RetraceStart(frame), animation_frames_ms[a])) != Step::kWait;
         ++frame) {
      if (step == Step::kShow) shown[a] = frame;
    }
  }
  return shown;
}

TEST(WebFramePacer, EachAnimationFrameShowsTheNewestDueFrame) {
  struct Case {
    const char* name;
    double refresh_hz;
  };
  for (const Case& c :
       {Case{"60 Hz", 60.0}, Case{"70 Hz", 70.0}, Case{"144 Hz", 144.0}, Case{"30 Hz", 30.0}}) {
    SCOPED_TRACE(c.name);
    std::vector<double> times;
    for (int i = 0; i < 300; ++i) times.push_back(1000.0 + i * 1000.0 / c.refresh_hz);
    const std::vector<int64_t> shown = Play(times);
    for (std::size_t a = 0; a < times.size(); ++a) {
      // Frame 0 is due at the first animation frame; frame k one period per frame later.
      const auto newest = static_cast<int64_t>((times[a] - times[0]) / kPeriodMs + 1e-9);
      const int64_t before =
          a > 0 ? static_cast<int64_t>((times[a - 1] - times[0]) / kPeriodMs + 1e-9) : -1;
      EXPECT_EQ(shown[a], newest > before ? newest : -1) << "animation frame " << a;
    }
  }
}

TEST(WebFramePacer, ShowsAtMostOneFramePerAnimationFrame) {
  FramePacer pacer;
  EXPECT_EQ(pacer.Next(RetraceStart(0), 0.0), Step::kShow);
  // The next frame is due, but the page has not drawn since: it waits for an animation frame.
  EXPECT_EQ(pacer.Next(RetraceStart(1), kPeriodMs + 0.5), Step::kWait);
  pacer.AnimationFrame();
  EXPECT_EQ(pacer.Next(RetraceStart(1), kPeriodMs + 0.5), Step::kShow);
}

TEST(WebFramePacer, AFrameNotYetDueWaits) {
  FramePacer pacer;
  EXPECT_EQ(pacer.Next(RetraceStart(0), 100.0), Step::kShow);
  pacer.AnimationFrame();
  EXPECT_EQ(pacer.Next(RetraceStart(1), 100.0 + kPeriodMs - 0.01), Step::kWait);
  EXPECT_EQ(pacer.Next(RetraceStart(1), 100.0 + kPeriodMs), Step::kShow);
}

TEST(WebFramePacer, FallingFarBehindGoesOnFromTheLateFrame) {
  FramePacer pacer;
  EXPECT_EQ(pacer.Next(RetraceStart(0), 0.0), Step::kShow);
  pacer.AnimationFrame();
  // A second passes with no animation frame (a throttled tab): frame 1 is shown, not the ~70
  // that have become due, and the frames after it are paced from now.
  const double late_ms = 1000.0;
  EXPECT_EQ(pacer.Next(RetraceStart(1), late_ms), Step::kShow);
  pacer.AnimationFrame();
  EXPECT_EQ(pacer.Next(RetraceStart(2), late_ms + kPeriodMs - 0.01), Step::kWait);
  EXPECT_EQ(pacer.Next(RetraceStart(2), late_ms + kPeriodMs), Step::kShow);
}

TEST(WebFramePacer, SlightlyBehindSkipsOvertakenFrames) {
  FramePacer pacer;
  EXPECT_EQ(pacer.Next(RetraceStart(0), 0.0), Step::kShow);
  pacer.AnimationFrame();
  const double now_ms = 3.5 * kPeriodMs;  // within the lag allowed: frames 1 and 2 are overtaken
  EXPECT_EQ(pacer.Next(RetraceStart(1), now_ms), Step::kSkip);
  EXPECT_EQ(pacer.Next(RetraceStart(2), now_ms), Step::kSkip);
  EXPECT_EQ(pacer.Next(RetraceStart(3), now_ms), Step::kShow);
}

TEST(WebFramePacer, RestartMakesTheFrameDueAtOnceAndTheNextOnePeriodLater) {
  FramePacer pacer;
  EXPECT_EQ(pacer.Next(RetraceStart(0), 0.0), Step::kShow);
  pacer.AnimationFrame();
  pacer.Restart(RetraceStart(1), 5000.0);  // resumed after a pause of about five seconds
  EXPECT_EQ(pacer.Next(RetraceStart(1), 5000.0), Step::kShow);
  pacer.AnimationFrame();
  EXPECT_EQ(pacer.Next(RetraceStart(2), 5000.0 + kPeriodMs - 0.01), Step::kWait);
  EXPECT_EQ(pacer.Next(RetraceStart(2), 5000.0 + kPeriodMs), Step::kShow);
}

}  // namespace
}  // namespace tatitati

namespace tatitati {
namespace {

// Animation frames at `hz` from `start_ms` on, `count` of them.
std::vector<double> AnimationFrames(double hz, int count, double start_ms = 1000.0) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) times.push_back(start_ms + i * 1000.0 / hz);
  return times;
}

TEST(WebFramePacer, MeasuresTheRateFromTheAnimationFramesTimes) {
  for (const double hz : {60.0, 59.94, 120.0, 144.0, 165.0}) {
    SCOPED_TRACE(hz);
    FramePacer pacer;
    std::vector<double> times = AnimationFrames(hz, 40);
    // A slow frame (two refreshes) and a pause between frames (the page at rest) among them.
    times.erase(times.begin() + 10);
    for (std::size_t i = 25; i < times.size(); ++i) times[i] += 3000.0;
    for (std::size_t i = 0; i < times.size(); ++i) {
      pacer.AnimationFrame(times[i]);
      EXPECT_EQ(pacer.measured(), i >= FramePacer::kEnough) << "after " << i + 1;
    }
    EXPECT_NEAR(pacer.hz(), hz, 0.01);
  }
}

// Blend at a display's rate: each animation frame shows the mix Cadence gives for it (the frames
// of the refresh period before it, by their shares), once every frame in it has come; every
// frame of the run reaches the screen.
TEST(WebFramePacer, BlendShowsTheCadencesMixAtEachAnimationFrame) {
  for (const double hz : {60.0, 120.0, 144.0, 165.0}) {
    SCOPED_TRACE(hz);
    FramePacer pacer;
    pacer.SetMode(VideoSync::Blend);
    const std::vector<double> times = AnimationFrames(hz, 400);
    for (double t : std::vector<double>(times.begin(), times.begin() + 20)) pacer.AnimationFrame(t);
    ASSERT_TRUE(pacer.measured());
    const Cadence cadence(VideoSync::Blend, DisplayRate{pacer.hz()});
    // The run starts at the 20th animation frame, its frame 0 due then.
    const double start_ms = times[19];
    pacer.Restart(RetraceStart(0), start_ms);
    int64_t frame = 1, reached = 0, mixes = 0;
    for (std::size_t a = 20; a < times.size(); ++a) {
      pacer.AnimationFrame(times[a]);
      for (;;) {
        FrameMix mix;
        std::array<Ticks, FrameMix::kMost> at{};
        const Step step = pacer.NextMix(RetraceStart(frame), times[a], mix, at);
        if (step == Step::kWait) break;
        if (step == Step::kSkip) {
          ++frame;
          continue;
        }
        const FrameMix want =
            cadence.At((times[a] - start_ms) * static_cast<double>(kTicksPerSecond) / 1000.0);
        ASSERT_EQ(mix.count, want.count) << "animation frame " << a;
        int sum = 0;
        for (int i = 0; i < mix.count; ++i) {
          EXPECT_EQ(mix.frames[i], want.frames[i]);
          EXPECT_EQ(mix.weights[i], want.weights[i]);
          EXPECT_EQ(at[i], RetraceStart(mix.frames[i]));
          sum += mix.weights[i];
          reached = std::max(reached, mix.frames[i]);
        }
        EXPECT_EQ(sum, FrameMix::kWhole);
        EXPECT_EQ(mix.frames[mix.count - 1], frame) << "the newest is the frame asked about";
        mixes += mix.count > 1 ? 1 : 0;
        ++frame;
      }
    }
    // Every frame up to the last one shown was in some mix, and most refreshes span two.
    EXPECT_GE(reached, frame - 2);
    EXPECT_GT(mixes, 0);
  }
}

// What drop does, counted on the cadence, is what the window's model measures for the rate.
TEST(WebFramePacer, DropCountsAreTheCadencesOwn) {
  for (const double hz : {60.0, 120.0, 144.0, 165.0, 140.172}) {
    SCOPED_TRACE(hz);
    const DropCounts counts = CountDrop(hz, 60);
    const CadenceStats stats = MeasureCadence(VideoSync::Drop, DisplayRate{hz}, 60);
    EXPECT_NEAR(counts.left_out_per_second, stats.left_out_per_second, 0.1);
    EXPECT_NEAR(counts.uneven_per_second, stats.uneven_per_second, 0.1);
  }
  EXPECT_NEAR(CountDrop(60).left_out_per_second, kVgaHz - 60, 0.2);  // 1 frame in 7
  EXPECT_NEAR(CountDrop(144).uneven_per_second, 3.8, 0.2);
}

}  // namespace
}  // namespace tatitati
