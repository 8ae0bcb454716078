// How a run in the window ends: on time, by the user, on the screen a program left, and kept
// open at the end.

#include "window_test_support.h"

namespace tatitati {
namespace {

TEST_F(WindowTest, ToEndsTheRunOnTime) {
  WindowSettings o;
  o.scale = 1;
  WindowPlayer player(o);
  RunSetup setup = Span(3.0, 4.0);
  const auto start = Clock::now();
  EXPECT_EQ(player.Play(setup), 0);
  const double took = SecondsSince(start);
  // From the first frame at or after 3 s to the stop at 4 s, shown in real time.
  // The upper bound leaves room for a slow, loaded machine; the lower one is the pacing.
  EXPECT_GE(took, 1.0 - 0.015);
  EXPECT_LT(took, 1.0 + 1.0);
}

struct StopCase {
  const char* name;
  SDL_Event (*event)(uint32_t window);
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class UserEndsRun : public WindowTest, public testing::WithParamInterface<StopCase> {};

// Closing the window (SDL's quit event, or the window's own close event) or pressing Esc ends
// the run at once with exit code 0, and says where it stopped.
TEST_P(UserEndsRun, AtOnceWithExitCodeZero) {
  WindowSettings o;
  o.scale = 1;
  WindowPlayer player(o);
  SDL_Event event = GetParam().event(player.window().id());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  RunSetup setup = Span(2.5, 30.0);
  testing::internal::CaptureStderr();
  const auto start = Clock::now();
  const int code = player.Play(setup);
  const double took = SecondsSince(start);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 0);
  EXPECT_LT(took, 5.0);  // far less than the 27.5 s the span would play
  EXPECT_NE(said.find("stopped at 0:02.5"), std::string::npos) << said;
  EXPECT_NE(said.find("(title + 2.5"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Window, UserEndsRun,
                         testing::Values(StopCase{"QuitEvent", QuitEvent},
                                         StopCase{"WindowClosed", WindowClosed},
                                         StopCase{"Escape", EscapeKey}),
                         [](const testing::TestParamInfo<StopCase>& p) {
                           return std::string(p.param.name);
                         });

// Space stops virtual time and Space again goes on: the run takes the pause longer. The first
// frames may be shown before the player reads the first Space, so a little of the span may
// play before the pause.
TEST_F(WindowTest, SpacePausesAndResumes) {
  WindowSettings o;
  o.scale = 1;
  WindowPlayer player(o);
  SDL_Event space = SpaceKey(player.window().id());
  ASSERT_EQ(SDL_PushEvent(&space), 1);
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    SDL_Event again = SpaceKey(player.window().id());
    SDL_PushEvent(&again);
  });
  RunSetup setup = Span(2.0, 2.3);
  const auto start = Clock::now();
  const int code = player.Play(setup);
  const double took = SecondsSince(start);
  resume.join();
  EXPECT_EQ(code, 0);
  EXPECT_GE(took, 0.6 + 0.15);
  EXPECT_LT(took, 0.6 + 0.3 + 1.5);
}

// The memory check ends the program at the instant it writes "Low on memory", with no retrace
// after it: the window keeps that screen, saying so in its title, until a key; the exit code
// stays the intro's.
TEST_F(WindowTest, TheMemoryChecksScreenStaysUntilAKey) {
  constexpr uint32_t kTooLittle = 64'319;
  const auto pc = NewMachine(DefaultProfile(), kTooLittle);
  ASSERT_EQ(PlayIntro(*pc), kExitLowMemory);
  const Frame left = pc->CurrentFrame();
  const HeadlessFrame last{{left.indices, left.indices + kScreenBytes},
                           {left.palette, left.palette + kPaletteBytes}};

  WindowSettings o;
  o.scale = 1;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  bool checked = false;
  player.SetEventObserver([&](const SDL_Event&) {
    const std::string title = SDL_GetWindowTitle(SDL_GetWindowFromID(id));
    if (title.find("exit code 4") == std::string::npos) {
      // Not at the end yet: asked again shortly.
      SDL_Delay(10);
      SDL_Event again = CheckEvent(0);
      SDL_PushEvent(&again);
      return;
    }
    EXPECT_EQ(player.window().shown_frame(), left.number);
    Size area;
    const std::vector<uint32_t> pixels = player.window().ReadPixels(area);
    EXPECT_EQ(CompareWithFrame(pixels, area, last, LayOutPicture(area, Aspect::Vga),
                               player.window().finish()),
              0);
    checked = true;
    SDL_Event key = KeyDown(id, Key{SDLK_RETURN, SDL_SCANCODE_RETURN});
    SDL_PushEvent(&key);
  });
  SDL_Event check = CheckEvent(0);
  SDL_PushEvent(&check);
  RunSetup setup;
  setup.free_memory_bytes = kTooLittle;
  setup.show_from = left.time - kTicksPerSecond / 5;
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), kExitLowMemory);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(checked);
  EXPECT_EQ(said.find("stopped at"), std::string::npos) << said;
}

// With keep_open the window stays on the run's last frame at the end, paused, and says so in
// its title; the mouse moves as a player's does there (the wheel 5 s back and on, a click
// resumes, the end pauses again, a click resumes and another pauses), and Esc ends it with exit
// code 0.
TEST_F(WindowTest, KeepOpenHoldsTheLastFrameAndTheMouseMoves) {
  WindowSettings o;
  o.scale = 1;
  o.keep_open = true;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  std::vector<int64_t> seen;
  std::vector<std::string> titles;
  constexpr int kAtTheEnd = 30;  // waits for the end to pause the run again, then clicks
  player.SetEventObserver([&](const SDL_Event& e) {
    const std::string title = SDL_GetWindowTitle(SDL_GetWindowFromID(id));
    const bool at_end = title.find("the end") != std::string::npos;
    // Not at the end yet, or a click still waiting for a second one: asked again shortly.
    if (((e.user.code == 0 || e.user.code == kAtTheEnd) && !at_end) || player.click_pending()) {
      SDL_Delay(10);
      SDL_Event again = CheckEvent(e.user.code);
      SDL_PushEvent(&again);
      return;
    }
    if (e.user.code != kAtTheEnd) {
      seen.push_back(player.window().shown_frame());
      titles.push_back(title);
    }
    // A click acts once the time of a double-click has passed: the next one comes after that.
    std::vector<SDL_Event> next;
    if (e.user.code == 0)
      next = {Wheel(id, -1), CheckEvent(1), Wheel(id, 1),
              CheckEvent(2), Click(id, 1),  CheckEvent(3)};
    if (e.user.code == 3) next = {CheckEvent(kAtTheEnd)};
    if (e.user.code == kAtTheEnd) next = {Click(id, 1), CheckEvent(4)};
    if (e.user.code == 4) next = {Click(id, 1), CheckEvent(5)};
    if (e.user.code == 5) next = {EscapeKey(id)};
    for (SDL_Event n : next) SDL_PushEvent(&n);
  });
  SDL_Event check = CheckEvent(0);
  SDL_PushEvent(&check);
  RunSetup setup = Span(6.0, 6.3);
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  const int64_t last = player.run_map().last_frame;
  ASSERT_EQ(seen.size(), 6u) << said;
  EXPECT_EQ(seen[0], last);
  EXPECT_NE(titles[0].find("paused on the last frame"), std::string::npos) << titles[0];
  EXPECT_EQ(seen[1], last - kMoveFrames);
  EXPECT_EQ(seen[2], last);
  EXPECT_EQ(titles[3].find("paused"), std::string::npos) << titles[3];  // a click resumes
  EXPECT_EQ(titles[4].find("paused"), std::string::npos) << titles[4];  // at the end again
  EXPECT_NE(titles[5].find("paused"), std::string::npos) << titles[5];  // and one pauses
}

}  // namespace
}  // namespace tatitati
