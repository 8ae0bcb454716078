// The viewer's moves (the window's and the page's): where each key, the scrub bar and a time
// land, on a small map and on the real runs' maps.

#include "run/run_map.h"

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "small_run_map.h"

namespace tatitati {
namespace {

std::optional<Move> MoveToText(const char* text, const RunMap& map) {
  const std::optional<TimePoint> point = ParseTimePoint(text);
  if (!point) return std::nullopt;
  return MoveToTime(*point, map);
}

using testing::Seconds;

}  // namespace

void PrintTo(const RunMap& map, std::ostream* out) {
  *out << "{starts";
  for (const auto& start : map.scene_starts) *out << " " << (start ? std::to_string(*start) : "-");
  *out << ", last frame " << map.last_frame << " at " << map.last_time << ", end " << map.end_time
       << ", exit " << map.exit_code << (map.ends_on_screen ? ", on screen}" : "}");
}

namespace {
using testing::SmallMap;

TEST(RunMap, FramesOfTimes) {
  EXPECT_EQ(FirstFrameAt(0), 0);
  EXPECT_EQ(FirstFrameAt(kRetraceStart), 0);
  EXPECT_EQ(FirstFrameAt(kRetraceStart + 1), 1);
  EXPECT_EQ(FirstFrameAt(RetraceStart(77)), 77);
  EXPECT_EQ(FirstFrameAt(RetraceStart(77) + 1), 78);
}

TEST(RunMap, KeysMoveAsTheWindowsDo) {
  const RunMap map = SmallMap();
  const int64_t warp = FirstFrameAt(Seconds(10)), logo = FirstFrameAt(Seconds(20));
  const int64_t greets = FirstFrameAt(Seconds(30));
  const int64_t in_warp = warp + 300;  // about 4.3 s into it
  struct Case {
    const char* what;
    int64_t from;
    ViewerCommand command;
    Move expected;
  };
  const Case cases[] = {
      {"a step on pauses", in_warp, ViewerCommand::StepForward, {in_warp + 1, true}},
      {"a step back pauses", in_warp, ViewerCommand::StepBack, {in_warp - 1, true}},
      {"a step back from 0 stays", 0, ViewerCommand::StepBack, {0, true}},
      {"a step past the end stays on the last frame",
       map.last_frame,
       ViewerCommand::StepForward,
       {map.last_frame, true}},
      {"5 s on: 350 frames", in_warp, ViewerCommand::Forward, {in_warp + 350, false}},
      {"5 s back: as many", in_warp, ViewerCommand::Back, {in_warp - 350, false}},
      {"5 s back from the first seconds: frame 0", 100, ViewerCommand::Back, {0, false}},
      {"5 s on past the end: the last frame, paused",
       map.last_frame - 10,
       ViewerCommand::Forward,
       {map.last_frame, true}},
      {"the next scene", in_warp, ViewerCommand::NextScene, {logo, false}},
      {"the next scene from a scene's first frame", warp, ViewerCommand::NextScene, {logo, false}},
      {"no next scene: the last frame, paused",
       greets + 5,
       ViewerCommand::NextScene,
       {map.last_frame, true}},
      {"the scene's start", in_warp, ViewerCommand::PreviousScene, {warp, false}},
      {"in a scene's first second, the scene before",
       logo + 60,
       ViewerCommand::PreviousScene,
       {warp, false}},
      {"just after the first second, the scene's start",
       logo + 71,
       ViewerCommand::PreviousScene,
       {logo, false}},
      {"in the title's first second: frame 0", 10, ViewerCommand::PreviousScene, {0, false}},
      {"the start", greets, ViewerCommand::Start, {0, false}},
  };
  for (const Case& c : cases) {
    const Move move = MoveFrom(c.from, c.command, map);
    EXPECT_EQ(move.frame, c.expected.frame) << c.what;
    EXPECT_EQ(move.pause, c.expected.pause) << c.what;
  }
}

// A move back undoes a move on, and a step back a step on, wherever they start.
TEST(RunMap, MovesBackUndoMovesOn) {
  const RunMap map = SmallMap();
  const std::pair<ViewerCommand, ViewerCommand> pairs[] = {
      {ViewerCommand::Forward, ViewerCommand::Back},
      {ViewerCommand::StepForward, ViewerCommand::StepBack}};
  for (const auto& [on, back] : pairs)
    for (int64_t from = 0; from + kMoveFrames < map.last_frame; from += 37) {
      const int64_t there = MoveFrom(from, on, map).frame;
      EXPECT_GT(there, from);
      EXPECT_EQ(MoveFrom(there, back, map).frame, from) << "from frame " << from;
    }
}

TEST(RunMap, TimesOfTheAddress) {
  const RunMap map = SmallMap();
  struct Case {
    const char* text;
    std::optional<int64_t> frame;
    bool pause;
  };
  const Case cases[] = {
      {"12.5", FirstFrameAt(Seconds(12.5)), false},
      {"0:12.500", FirstFrameAt(Seconds(12.5)), false},
      {"logo", FirstFrameAt(Seconds(20)), false},
      {"greets+5", FirstFrameAt(Seconds(35)), false},
      {"warp+0:02.5", FirstFrameAt(Seconds(12.5)), false},
      {"9:00", map.last_frame, true},
      {"f1234", 1234, false},
      {"f0", 0, false},
      {"f999999", map.last_frame, true},
      {"nonsense", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const std::optional<Move> move = MoveToText(c.text, map);
    ASSERT_EQ(move.has_value(), c.frame.has_value()) << c.text;
    if (!move) continue;
    EXPECT_EQ(move->frame, *c.frame) << c.text;
    EXPECT_EQ(move->pause, c.pause) << c.text;
  }
}

// The memory check's early end leaves "Low on memory" on the screen with no retrace after it:
// that screen is the run's last frame, numbered after the last retrace, at the run's end; the
// scenes that never start start there too for the address.
TEST(RunMap, MapsOfRealRuns) {
  const RunMap full = MapRun(DefaultProfile(), kDefaultFreeMemoryBytes);
  EXPECT_EQ(full.exit_code, 0);
  EXPECT_FALSE(full.ends_on_screen);
  for (const auto& start : full.scene_starts) EXPECT_TRUE(start.has_value());
  EXPECT_EQ(FrameTime(full.last_frame, full), RetraceStart(full.last_frame));

  const RunMap low = MapRun(DefaultProfile(), 64'319);
  EXPECT_EQ(low.exit_code, 4);
  EXPECT_TRUE(low.ends_on_screen);
  EXPECT_FALSE(low.scene_starts[2].has_value());
  EXPECT_GT(low.last_time, RetraceStart(low.last_frame - 1));
  EXPECT_LT(low.last_time, RetraceStart(low.last_frame));
  EXPECT_EQ(FrameTime(low.last_frame, low), low.last_time);
  EXPECT_EQ(MoveToText("greets", low)->frame, low.last_frame);
  EXPECT_EQ(MoveFrom(0, ViewerCommand::NextScene, low).frame, FirstFrameAt(*low.scene_starts[1]));
}

// A run's map ended at a stop, made from the whole run's map, is the map of the run stopped
// there: on either side of every scene's start and of retraces, before the first frame, in the
// text the intro ends with, and at and after the end; on a slow machine and after a failed
// memory check too.
TEST(RunMap, AStoppedRunsMapComesFromTheWholeRuns) {
  for (const auto& [profile, free] :
       {std::pair{&DefaultProfile(), kDefaultFreeMemoryBytes},
        std::pair{&DefaultProfile(), uint32_t{64'319}},
        std::pair{FindProfile("386sx-16"), kDefaultFreeMemoryBytes}}) {
    ASSERT_NE(profile, nullptr);
    const RunMap whole = MapRun(*profile, free);
    std::vector<Ticks> stops = {0,
                                1,
                                RetraceStart(1) - 1,
                                RetraceStart(0),
                                RetraceStart(1),
                                RetraceStart(700) + 1,
                                whole.last_time,
                                RetraceStart(whole.last_frame) - 1,
                                whole.end_time - 1,
                                whole.end_time,
                                whole.end_time + 1};
    for (const auto& start : whole.scene_starts)
      if (start) stops.insert(stops.end(), {*start - 1, *start, *start + 1});
    for (const Ticks stop : stops) {
      if (stop < 0) continue;  // no time the program takes
      SCOPED_TRACE(::testing::Message()
                   << profile->name << ", " << free << " free, stop at " << stop);
      EXPECT_EQ(StoppedAt(whole, stop), MapRun(*profile, free, stop));
    }
  }
}

// Every time the viewers write reads back to its frame: the clock of each frame's time, the
// stop message's form (both its time and its time into the scene), and the frame form, for
// every frame of a real run and for the screen the memory check leaves, which comes within a
// retrace's period at no retrace.
TEST(RunMap, EveryWrittenTimeReadsBackToItsFrame) {
  for (const uint32_t free : {kDefaultFreeMemoryBytes, uint32_t{64'319}}) {
    const RunMap map = MapRun(DefaultProfile(), free);
    for (int64_t n = 0; n <= map.last_frame; ++n) {
      const Ticks t = FrameTime(n, map);
      const std::string clock = FormatClock(t);
      const std::string described = DescribeRunTime(t, map.scene_starts);
      ASSERT_EQ(MoveToText(clock.c_str(), map)->frame, n) << clock;
      ASSERT_EQ(MoveToText(described.c_str(), map)->frame, n) << described;
      // "0:23.456 (logo + 3.563 s)": the part in brackets on its own.
      const size_t open = described.find(" (");
      if (open != std::string::npos) {
        const std::string into = described.substr(open + 2, described.size() - open - 3);
        ASSERT_EQ(MoveToText(into.c_str(), map)->frame, n) << described;
      }
      std::string frame = "f";
      frame += std::to_string(n);
      ASSERT_EQ(MoveToText(frame.c_str(), map)->frame, n) << frame;
    }
  }
}

// A time just after a retrace is written as the first millisecond after it, not cut back onto
// the frame before.
TEST(RunMap, AClockNeverFallsOnTheFrameBefore) {
  const struct {
    Ticks t;
    const char* text;
  } cases[] = {
      {0, "0:00.000"},
      {FromMicroseconds(23'456'789), "0:23.456"},
      // Frame 70's retrace is at 1.011 86 s: cut to 1.011 s, which stands for it; a tick later
      // is frame 71's time, which 1.011 s is not, and 1.012 s is.
      {RetraceStart(70), "0:01.011"},
      {RetraceStart(70) + 1, "0:01.012"},
      {FromMicroseconds(61'000'000), "1:01.000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatClock(c.t), c.text);
    const auto back = ParseTimePoint(c.text);
    ASSERT_TRUE(back);
    EXPECT_EQ(FirstFrameAt(std::get<Ticks>(*back)), FirstFrameAt(c.t)) << c.text;
  }
}

}  // namespace
}  // namespace tatitati
