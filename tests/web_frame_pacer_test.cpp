#include <gtest/gtest.h>

#include <vector>

#include "frame_pacer.h"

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
