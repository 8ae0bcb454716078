// The viewer alone, without a window or a page: keys and moves from a frame on screen, the run
// going on to a move's frame or again from its start, held keys, and the key table.

#include "run/viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "small_run_map.h"

namespace tatitati {
namespace {

using testing::Seconds;
using testing::SmallMap;

// A host that shows every frame at once: the run from frame `next` on, as the viewer has it
// go. Says how many runs from the start it took.
struct Host {
  Viewer& viewer;
  int64_t next = 0;  // the frame the run offers next
  int replays = 0;

  // Runs until the viewer has a frame on screen and no move under way, or the run ends.
  void Settle() {
    for (;;) {
      switch (viewer.Check(next)) {
        case Viewer::Wait::Stop:
          return;
        case Viewer::Wait::Replay:
          ++replays;
          next = 0;
          break;
        case Viewer::Wait::GoOn:
          break;
      }
      if (viewer.shown() >= 0 && !viewer.target()) return;
      if (next > viewer.map().last_frame) return;
      const int64_t n = next++;
      if (viewer.Offered(n) != Viewer::Offer::Skip) viewer.Showing(n, FrameTime(n, viewer.map()));
    }
  }
};

struct Step {
  ViewerCommand command;
  bool repeat;
  int64_t shown;  // after it, with the run caught up
  bool paused;
  int replays;  // runs from the start so far
};

struct Case {
  const char* name;
  int64_t start;
  std::vector<Step> steps;
};

TEST(Viewer, KeysMoveFromTheFrameOnScreen) {
  const RunMap map = SmallMap();
  const int64_t warp = FirstFrameAt(Seconds(10)), logo = FirstFrameAt(Seconds(20));
  using C = ViewerCommand;
  const Case cases[] = {
      {"right then left comes back",
       938,
       {{C::Forward, false, 938 + kMoveFrames, false, 0}, {C::Back, false, 938, false, 1}}},
      {"left then right comes back",
       938,
       {{C::Back, false, 938 - kMoveFrames, false, 1}, {C::Forward, false, 938, false, 1}}},
      {"steps pause; a step back runs again from the start",
       500,
       {{C::StepForward, false, 501, true, 0},
        {C::StepBack, false, 500, true, 1},
        {C::StepBack, true, 499, true, 2}}},
      {"a held key repeats moves, not switches",
       500,
       {{C::Pause, false, 500, true, 0},
        {C::Pause, true, 500, true, 0},
        {C::Forward, true, 500 + kMoveFrames, true, 0}}},
      {"pause and resume stay on the frame",
       500,
       {{C::Pause, false, 500, true, 0}, {C::Pause, false, 500, false, 0}}},
      {"scenes and the start",
       warp + 300,
       {{C::NextScene, false, logo, false, 0},
        {C::PreviousScene, false, warp, false, 1},
        {C::Start, false, 0, false, 2}}},
      {"past the end: the last frame, paused; back from there",
       map.last_frame - 10,
       {{C::Forward, false, map.last_frame, true, 0},
        {C::StepForward, false, map.last_frame, true, 0},
        {C::Back, false, map.last_frame - kMoveFrames, true, 1}}},
      {"commands that move nothing stay",
       700,
       {{C::Screenshot, false, 700, false, 0},
        {C::ToggleStatus, false, 700, false, 0},
        {C::ToggleLook, false, 700, false, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Viewer viewer(map);
    viewer.StartAtFrame(c.start);
    Host host{viewer};
    host.Settle();
    ASSERT_EQ(viewer.shown(), c.start);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      viewer.Command(s.command, s.repeat);
      host.Settle();
      EXPECT_EQ(viewer.shown(), s.shown);
      EXPECT_EQ(viewer.shown_time(), FrameTime(s.shown, map));
      EXPECT_EQ(viewer.paused(), s.paused);
      EXPECT_EQ(host.replays, s.replays);
    }
  }
}

TEST(Viewer, WhatTheHostIsToDo) {
  const RunMap map = SmallMap();
  Viewer viewer(map);
  // Before any frame is on screen a move has nowhere to start from.
  EXPECT_EQ(viewer.Command(ViewerCommand::Forward), std::nullopt);
  EXPECT_EQ(viewer.Offered(0), Viewer::Offer::Play);
  viewer.Showing(0, FrameTime(0, map));
  EXPECT_EQ(viewer.Command(ViewerCommand::Screenshot), ViewerCommand::Screenshot);
  EXPECT_EQ(viewer.Command(ViewerCommand::Screenshot, true), std::nullopt);
  // A move on lets the run go on; its frame is shown at once.
  EXPECT_EQ(viewer.Command(ViewerCommand::Forward), ViewerCommand::Forward);
  EXPECT_EQ(viewer.Check(1), Viewer::Wait::GoOn);
  EXPECT_EQ(viewer.Offered(kMoveFrames - 1), Viewer::Offer::Skip);
  EXPECT_EQ(viewer.Offered(kMoveFrames), Viewer::Offer::ShowNow);
  viewer.Showing(kMoveFrames, FrameTime(kMoveFrames, map));
  EXPECT_EQ(viewer.Offered(kMoveFrames + 1), Viewer::Offer::Play);
  // A move back is a run from the start to its frame.
  viewer.Command(ViewerCommand::StepBack);
  EXPECT_EQ(viewer.Check(kMoveFrames + 1), Viewer::Wait::Replay);
  EXPECT_EQ(viewer.ReplayFrom(), kMoveFrames - 1);
  // The address and the scrub bar.
  EXPECT_FALSE(viewer.MoveToText("nonsense"));
  EXPECT_TRUE(viewer.MoveToText("f1234"));
  EXPECT_EQ(viewer.target(), 1234);
  viewer.MoveTo(map.last_frame + 100);
  EXPECT_EQ(viewer.target(), map.last_frame);
  EXPECT_TRUE(viewer.paused());
  viewer.End();
  EXPECT_EQ(viewer.Check(0), Viewer::Wait::Stop);

  // After a run's end its last frame stays on screen; a move to it starts a new run there.
  Viewer after(map);
  after.Showing(map.last_frame, map.last_time);
  after.Command(ViewerCommand::NextScene);
  EXPECT_EQ(after.target(), std::nullopt);
  after.RunOver();
  after.Command(ViewerCommand::NextScene);
  EXPECT_EQ(after.target(), map.last_frame);
}

TEST(Viewer, KeyTable) {
  using C = ViewerCommand;
  const struct {
    const char* key;
    bool ctrl, alt;
    std::optional<ViewerCommand> command;
  } cases[] = {
      {" ", false, false, C::Pause},
      {"P", false, false, C::Pause},
      {"ArrowRight", false, false, C::Forward},
      {"ArrowLeft", false, false, C::Back},
      {"PageDown", false, false, C::NextScene},
      {"s", false, false, C::Screenshot},
      {"F5", true, false, C::Screenshot},
      {"F5", false, false, std::nullopt},  // the browser's reload
      {"s", true, false, std::nullopt},    // the desktop's or the browser's
      {"Enter", false, true, C::ToggleFullscreen},
      {"Enter", false, false, std::nullopt},
      {"F11", false, false, C::ToggleFullscreen},
      {"?", false, false, C::ToggleKeys},
      {"Escape", false, false, C::Leave},
      {"q", false, false, C::End},
      {"ArrowRight", false, true, std::nullopt},  // back in a browser's history
      {"x", false, false, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CommandOfKey(c.key, c.ctrl, c.alt), c.command)
        << c.key << (c.ctrl ? " ctrl" : "") << (c.alt ? " alt" : "");
}

// The help's columns line up, and every key the help names with Ctrl or Alt is in the table.
TEST(Viewer, KeyHelpInAlignedColumns) {
  const std::vector<std::string> lines = KeyHelpLines();
  ASSERT_EQ(lines.size(), kViewerKeys.size());
  std::size_t column = std::string::npos;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t at =
        lines[i].find(kViewerKeys[i].what, std::string(kViewerKeys[i].keys).size());
    if (column == std::string::npos) column = at;
    EXPECT_EQ(at, column) << lines[i];
    EXPECT_EQ(lines[i].substr(at - 2, 2), "  ") << lines[i];
  }
  EXPECT_EQ(CommandOfKey("F5", true, false), ViewerCommand::Screenshot);
  EXPECT_EQ(CommandOfKey("Enter", false, true), ViewerCommand::ToggleFullscreen);
}

}  // namespace
}  // namespace tatitati

namespace tatitati {
namespace {

// [ and ] halve and double the speed within 1/16 and 4, Backspace goes back to 1; none of them
// moves the frame on screen.
TEST(Viewer, SpeedsHalveAndDoubleWithinTheirBounds) {
  using C = ViewerCommand;
  Viewer viewer(testing::SmallMap());
  viewer.Showing(10, FrameTime(10, viewer.map()));
  const struct {
    C command;
    double speed;
  } steps[] = {{C::SpeedUp, 2},         {C::SpeedUp, 4},      {C::SpeedUp, 4},
               {C::SlowDown, 2},        {C::NormalSpeed, 1},  {C::SlowDown, 0.5},
               {C::SlowDown, 0.25},     {C::SlowDown, 0.125}, {C::SlowDown, 1.0 / 16},
               {C::SlowDown, 1.0 / 16}, {C::NormalSpeed, 1}};
  for (const auto& s : steps) {
    EXPECT_EQ(viewer.Command(s.command), s.command);
    EXPECT_EQ(viewer.speed(), s.speed);
    EXPECT_EQ(viewer.shown(), 10);
    EXPECT_FALSE(viewer.target());
  }
  EXPECT_EQ(FormatSpeed(0.25), "1/4 x");
  EXPECT_EQ(FormatSpeed(2), "2 x");
  EXPECT_EQ(FormatSpeed(0.75), "0.75 x");
}

// l sets the loop's start, then its end (either way round), then clears it; a run that plays
// past the end goes back to the start (a move back, run again), as a step past it does.
TEST(Viewer, AbLoopSetsItsEndsAndGoesRound) {
  using C = ViewerCommand;
  Viewer viewer(testing::SmallMap());
  viewer.Showing(40, FrameTime(40, viewer.map()));
  viewer.Command(C::AbLoop);
  ASSERT_TRUE(viewer.loop());
  EXPECT_EQ(viewer.loop()->a, 40);
  EXPECT_FALSE(viewer.loop()->b);
  EXPECT_FALSE(viewer.LoopBack(100));  // no end yet
  viewer.Showing(20, FrameTime(20, viewer.map()));
  viewer.Command(C::AbLoop);
  EXPECT_EQ(viewer.loop()->a, 20);
  EXPECT_EQ(viewer.loop()->b, 40);
  EXPECT_FALSE(viewer.LoopBack(40));  // the end is shown
  EXPECT_TRUE(viewer.LoopBack(41));
  EXPECT_EQ(viewer.target(), 20);
  EXPECT_EQ(viewer.Offered(41), Viewer::Offer::Play);  // behind: the run starts again
  EXPECT_EQ(viewer.Check(42), Viewer::Wait::Replay);
  EXPECT_EQ(viewer.Offered(20), Viewer::Offer::ShowNow);
  viewer.Showing(20, FrameTime(20, viewer.map()));

  viewer.Showing(40, FrameTime(40, viewer.map()));
  viewer.Command(C::StepForward);
  EXPECT_EQ(viewer.target(), 20);
  EXPECT_TRUE(viewer.paused());
  viewer.Offered(20);
  viewer.Showing(20, FrameTime(20, viewer.map()));

  viewer.Command(C::AbLoop);
  EXPECT_FALSE(viewer.loop());
  EXPECT_FALSE(viewer.LoopBack(41));
}

}  // namespace
}  // namespace tatitati
