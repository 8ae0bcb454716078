#include <gtest/gtest.h>

#include <vector>

#include "host/record/timeline.h"
#include "run/time_point.h"

namespace tatitati {
namespace {

// What the writer was given: for each recorded frame, the run's frame it shows.
struct Log final : FrameWriter {
  struct Entry {
    int64_t index;
    Ticks time;
    int shown;  // the run's frame number, as its picture says
    bool repeat;
  };
  std::vector<Entry> entries;
  void Add(const RecordedFrame& f) override {
    entries.push_back({f.index, f.time, f.indices[0] | f.indices[1] << 8, f.repeat});
  }
  void Finish(Ticks) override {}
  void Commit() override {}
};

// The run's frames n = first, ... at their retraces, until `end`, each picture saying its
// number.
void Play(Timeline& timeline, int first, Ticks end) {
  std::vector<uint8_t> indices(kScreenBytes), palette(kPaletteBytes);
  for (int n = first; RetraceStart(n) < end; ++n) {
    indices[0] = static_cast<uint8_t>(n), indices[1] = static_cast<uint8_t>(n >> 8);
    timeline.Offer(Frame{n, RetraceStart(n), indices.data(), palette.data()});
  }
  timeline.End(end);
}

// The run's frame on the screen at time t.
int ShownAt(Ticks t) {
  return static_cast<int>((t - kRetraceStart) / kFramePeriod);
}

TEST(Timeline, AtTheNativeRateEveryFrameOfTheRunOnceInOrder) {
  Log log;
  Timeline timeline(kNativeFrameRate, 0, log);
  const Ticks end = RetraceStart(100) + 5;
  Play(timeline, 0, end);
  ASSERT_EQ(log.entries.size(), 101u);
  EXPECT_EQ(timeline.start(), RetraceStart(0));
  for (int k = 0; k <= 100; ++k) {
    EXPECT_EQ(log.entries[k].index, k);
    EXPECT_EQ(log.entries[k].time, k * kFramePeriod);
    EXPECT_EQ(log.entries[k].shown, k);
    EXPECT_FALSE(log.entries[k].repeat);
  }
}

TEST(Timeline, ResamplesToTheNewestFrameDueAtEachStep) {
  struct Case {
    FrameRate rate;
    Ticks from;
  };
  const Case cases[] = {
      {{30, 1}, 0},
      {{50, 1}, RetraceStart(10) + 1},  // just after a retrace: from the next one
      {{50, 1}, RetraceStart(10)},      // at a retrace: from its frame
      {{140, 1}, RetraceStart(7) - 1},  // faster than the run: frames repeat
      {kNativeFrameRate, FromMicroseconds(1'234'567)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate.num);
    Log log;
    Timeline timeline(c.rate, c.from, log);
    const Ticks end = c.from + kTicksPerSecond;
    Play(timeline, 0, end);
    // The recording begins with the frame the viewer shows at `from`, at its retrace.
    const Ticks start = RetraceStart(FirstFrameAt(c.from));
    EXPECT_EQ(timeline.start(), start);
    int64_t k = 0;
    for (; start + RecordedFrameTime(c.rate, k) < end; ++k) {
      ASSERT_LT(k, static_cast<int64_t>(log.entries.size()));
      const auto& e = log.entries[k];
      EXPECT_EQ(e.time, RecordedFrameTime(c.rate, k));
      EXPECT_EQ(e.shown, ShownAt(start + e.time)) << "frame " << k;
      EXPECT_EQ(e.repeat, k > 0 && e.shown == log.entries[k - 1].shown) << "frame " << k;
    }
    EXPECT_EQ(static_cast<int64_t>(log.entries.size()), k);
  }
}

TEST(Timeline, FrameTimesAreExactAndDoNotOverflow) {
  EXPECT_EQ(RecordedFrameTime(kNativeFrameRate, 1), kFramePeriod);
  EXPECT_EQ(RecordedFrameTime(kNativeFrameRate, 125'875), 1796 * kTicksPerSecond);
  // Ten days at 70 Hz.
  const int64_t k = 10LL * 24 * 3600 * 70;
  EXPECT_EQ(RecordedFrameTime(kNativeFrameRate, k), k * kFramePeriod);
  EXPECT_EQ(RecordedFrameTime({30, 1}, 1), kTicksPerSecond / 30);
  EXPECT_EQ(RecordedFrameTime({30, 1}, 30), kTicksPerSecond);
}

TEST(Timeline, NothingBeforeTheFirstFrameAndNothingWithoutFrames) {
  Log log;
  Timeline timeline(kNativeFrameRate, 0, log);
  timeline.End(kTicksPerSecond);
  EXPECT_FALSE(timeline.started());
  EXPECT_TRUE(log.entries.empty());
}

}  // namespace
}  // namespace tatitati
