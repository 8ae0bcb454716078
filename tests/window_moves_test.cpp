// Moving in the run in the window: each key shows the headless run's frame it goes to.

#include "window_test_support.h"

namespace tatitati {
namespace {

struct MoveStep {
  Key key;
  // The frame it shows, from the frame shown before it.
  int64_t (*expect)(const HeadlessRunMap& m, int64_t before);
};

struct MoveCase {
  const char* name;
  int64_t (*start)(const HeadlessRunMap& m);  // the frame shown first (the run's --from)
  std::vector<MoveStep> steps;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowMoves : public WindowTest, public testing::WithParamInterface<MoveCase> {};

// Paused at a frame, each key shows exactly the headless run's frame it goes to: the window's
// pixels are that frame's, and it is the frame the move means.
TEST_P(WindowMoves, ShowTheHeadlessFrameOfTheirRetrace) {
  const MoveCase& c = GetParam();
  const HeadlessRunMap& m = RunFrames();
  WindowSettings o;
  o.scale = 1;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  // Paused by a step (Space would put its notice over the picture).
  const int64_t first = c.start(m);
  std::vector<int64_t> want{first + 1};
  for (const MoveStep& step : c.steps) want.push_back(step.expect(m, want.back()));

  std::vector<int64_t> shown;
  player.SetEventObserver([&](const SDL_Event& e) {
    const int64_t frame = player.window().shown_frame();
    shown.push_back(frame);
    Size area;
    const std::vector<uint32_t> pixels = player.window().ReadPixels(area);
    EXPECT_EQ(CompareWithFrame(pixels, area, FrameOfHeadlessRun(frame),
                               LayOutPicture(area, Aspect::Vga), player.window().finish()),
              0)
        << "after step " << e.user.code << ", frame " << frame;
  });
  SDL_Event pause = KeyDown(id, kPeriod);
  SDL_PushEvent(&pause);
  SDL_Event check = CheckEvent(0);
  SDL_PushEvent(&check);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    SDL_Event key = KeyDown(id, c.steps[i].key);
    SDL_PushEvent(&key);
    check = CheckEvent(static_cast<int>(i + 1));
    SDL_PushEvent(&check);
  }
  SDL_Event end = EscapeKey(id);
  SDL_PushEvent(&end);

  RunSetup setup;
  setup.show_from = m.times[first];
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(shown, want);
  EXPECT_EQ(player.run_map().last_frame, m.last());
}

// Right and Left: 350 frames on or back (4.998 s), so that each undoes the other.
int64_t FiveSecondsOn(const HeadlessRunMap&, int64_t before) {
  return before + kMoveFrames;
}
int64_t FiveSecondsBack(const HeadlessRunMap&, int64_t before) {
  return std::max<int64_t>(0, before - kMoveFrames);
}

int64_t AtSeconds30(const HeadlessRunMap& m) {
  return m.At(30 * kTicksPerSecond);
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowMoves,
    testing::Values(
        MoveCase{"FiveSecondsBackAndOn",
                 AtSeconds30,
                 {{kLeft, FiveSecondsBack}, {kLeft, FiveSecondsBack}, {kRight, FiveSecondsOn}}},
        MoveCase{
            "ScenesOnAndBack",
            [](const HeadlessRunMap& m) { return m.At(2 * kTicksPerSecond); },
            {{kPageDown, [](const HeadlessRunMap& m, int64_t) { return m.First(Scene::Warp); }},
             {kPageDown, [](const HeadlessRunMap& m, int64_t) { return m.First(Scene::Logo); }},
             // In the scene's first second: the scene before.
             {kPageUp, [](const HeadlessRunMap& m, int64_t) { return m.First(Scene::Warp); }},
             {kRight, FiveSecondsOn},
             // Later in it: its own start.
             {kPageUp, [](const HeadlessRunMap& m, int64_t) { return m.First(Scene::Warp); }}}},
        MoveCase{"FramesAcrossASceneStart",
                 [](const HeadlessRunMap& m) { return m.First(Scene::Greets); },
                 {{kComma, [](const HeadlessRunMap&, int64_t b) { return b - 1; }},
                  {kComma, [](const HeadlessRunMap&, int64_t b) { return b - 1; }},
                  {kPeriod, [](const HeadlessRunMap&, int64_t b) { return b + 1; }},
                  {kPeriod, [](const HeadlessRunMap&, int64_t b) { return b + 1; }},
                  {kPeriod, [](const HeadlessRunMap&, int64_t b) { return b + 1; }}}},
        MoveCase{"HomeAndBeforeTheStart",
                 [](const HeadlessRunMap& m) { return m.At(40 * kTicksPerSecond); },
                 {{kHome, [](const HeadlessRunMap&, int64_t) { return int64_t{0}; }},
                  {kComma, [](const HeadlessRunMap&, int64_t) { return int64_t{0}; }},
                  {kRight, FiveSecondsOn},
                  {kLeft, FiveSecondsBack},
                  {kLeft, [](const HeadlessRunMap&, int64_t) { return int64_t{0}; }},
                  {kPageUp, [](const HeadlessRunMap&, int64_t) { return int64_t{0}; }}}},
        MoveCase{
            "PastTheEnd",
            [](const HeadlessRunMap& m) { return m.First(Scene::Greets); },
            {{kPageDown, [](const HeadlessRunMap& m, int64_t) { return m.last(); }},
             {kPeriod, [](const HeadlessRunMap& m, int64_t) { return m.last(); }},
             {kRight, [](const HeadlessRunMap& m, int64_t) { return m.last(); }},
             {kComma, [](const HeadlessRunMap& m, int64_t) { return m.last() - 1; }},
             {kPageUp, [](const HeadlessRunMap& m, int64_t) { return m.First(Scene::Greets); }}}}),
    [](const testing::TestParamInfo<MoveCase>& p) { return std::string(p.param.name); });

// A move while playing goes on in real time from its frame: 5 s back from 4 s and then 1 s of
// play reach 0 s + 1 s, not 4 s + 1 s.
TEST_F(WindowTest, PlayGoesOnInRealTimeFromAMove) {
  WindowSettings o;
  o.scale = 1;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  SDL_Event back = KeyDown(id, kLeft);
  SDL_PushEvent(&back);
  std::thread stop([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    SDL_Event end = EscapeKey(id);
    SDL_PushEvent(&end);
  });
  RunSetup setup = Span(4.0, 30.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  stop.join();
  // About a second of play from 0 s (however long the window took to open); from 4 s it
  // would be 0:05.
  EXPECT_TRUE(said.find("stopped at 0:00.") != std::string::npos ||
              said.find("stopped at 0:01.") != std::string::npos ||
              said.find("stopped at 0:02.") != std::string::npos)
      << said;
}

}  // namespace
}  // namespace tatitati
