// The built program in a window: it plays, comes back as it was left, fits a window manager's
// frame, and says what to do without a display.

#include "window_test_support.h"

namespace tatitati {
namespace {

// Without --headless the program plays in a window, in real time.
TEST_F(WindowTest, TheProgramPlaysInAWindow) {
  const InFolder folder;  // where it keeps the window's state
  const ProgramRun run =
      RunProgramWith("DISPLAY=" + display_->name() +
                         " SDL_VIDEODRIVER=x11 XDG_STATE_HOME=" + folder.path().string(),
                     "--from 2 --to 2.5");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_GE(run.seconds, 0.5 - 0.015) << "played faster than real time: headless?";
}

// The window comes back as it was left: the program keeps its size in the state file under
// XDG_STATE_HOME, opens at it next time, and --scale comes first; a damaged file is ignored
// with one line and written anew.
TEST_F(WindowTest, TheWindowComesBackAsItWasLeft) {
  const InFolder folder;
  const std::filesystem::path file = folder.path() / "tatitati" / "window";
  const std::string env = "DISPLAY=" + display_->name() +
                          " SDL_VIDEODRIVER=x11 XDG_STATE_HOME=" + folder.path().string();
  auto state = [&] {
    std::string why;
    const std::vector<char> bytes = FileBytes(file);
    return ParseWindowState(std::string(bytes.begin(), bytes.end()), why);
  };
  std::filesystem::create_directories(file.parent_path());
  SaveWindowState(file.string(), {100, 60, 640, 480, false});
  ProgramRun run = RunProgramWith(env, "--from 2 --to 2.2");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  ASSERT_TRUE(state());
  EXPECT_EQ(state()->width, 640);
  EXPECT_EQ(state()->height, 480);

  run = RunProgramWith(env, "--from 2 --to 2.2 --scale 1");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  ASSERT_TRUE(state());
  EXPECT_EQ(state()->width, 320);
  EXPECT_EQ(state()->height, 240);

  {
    std::ofstream damaged(file, std::ios::trunc);
    damaged << "not this";
  }
  run = RunProgramWith(env, "--from 2 --to 2.2");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("tatitati: ignoring " + file.string()), std::string::npos) << run.out;
  ASSERT_TRUE(state());
  EXPECT_EQ(state()->width, 1600);  // the first window's size on this 1920 x 1200 screen

  // The look it was left in comes back too, unless --look says otherwise.
  SaveWindowState(file.string(), {100, 60, 960, 720, false, true});
  run = RunProgramWith(env, "--from 2 --to 2.2");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  ASSERT_TRUE(state());
  EXPECT_TRUE(state()->crt_look);
  run = RunProgramWith(env, "--from 2 --to 2.2 --look sharp");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  ASSERT_TRUE(state());
  EXPECT_FALSE(state()->crt_look);
  EXPECT_EQ(state()->width, 960);  // the size comes back whatever the look
}

// Under a window manager the first window fits the usable area together with the frame the
// manager puts round it (the largest whole multiple of 320 x 240 that does), and the next run
// opens it where and as it was left.
TEST(WindowUnderWindowManager, FitsTheScreenWithItsFrameAndComesBackAsLeft) {
  if (!OnPath("Xvfb") || !OnPath("openbox")) GTEST_SKIP() << "needs Xvfb and openbox";
  const std::unique_ptr<VirtualDisplay> display = VirtualDisplay::Start();
  ASSERT_NE(display, nullptr) << "Xvfb did not start";
  const InFolder folder;
  const std::filesystem::path started = folder.path() / "openbox-started";
  // openbox runs its --startup command once it manages the screen.
  const pid_t wm = ::fork();
  if (wm == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::setenv("DISPLAY", display->name().c_str(), 1);
    const std::string startup = "touch '" + started.string() + "'";
    ::execlp("openbox", "openbox", "--startup", startup.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(wm, 0);
  for (int waited_ms = 0; !std::filesystem::exists(started) && waited_ms < 20'000; waited_ms += 10)
    ::usleep(10'000);
  ASSERT_TRUE(std::filesystem::exists(started)) << "openbox did not start";

  const std::filesystem::path file = folder.path() / "tatitati" / "window";
  const std::string env = "DISPLAY=" + display->name() +
                          " SDL_VIDEODRIVER=x11 XDG_STATE_HOME=" + folder.path().string();
  auto state = [&] {
    std::string why;
    const std::vector<char> bytes = FileBytes(file);
    return ParseWindowState(std::string(bytes.begin(), bytes.end()), why);
  };
  ProgramRun run = RunProgramWith(env, "--from 2 --to 3");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const auto first = state();
  ASSERT_TRUE(first) << run.out;
  // 1600 x 1200 would fill the 1920 x 1200 screen's height and leave the frame no room.
  EXPECT_EQ(first->width, 1280);
  EXPECT_EQ(first->height, 960);
  EXPECT_FALSE(first->fullscreen);

  run = RunProgramWith(env, "--from 2 --to 3");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const auto second = state();
  ASSERT_TRUE(second) << run.out;
  EXPECT_EQ(second->x, first->x);
  EXPECT_EQ(second->y, first->y);
  EXPECT_EQ(second->width, first->width);
  EXPECT_EQ(second->height, first->height);

  ::kill(wm, SIGTERM);
  ::waitpid(wm, nullptr, 0);
}

// A window run that a signal stops exits with 128 + the signal, as the README says, and says
// so: SIGTERM once the window is on the screen (xwininfo finds it by its title), and SIGINT.
TEST_F(WindowTest, ASignalEndsAWindowRunWith128AndTheSignal) {
  if (!OnPath("xwininfo")) GTEST_SKIP() << "needs xwininfo";
  const InFolder folder;
  for (const int signal : {SIGTERM, SIGINT}) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 2);
      ::close(out[0]);
      ::setenv("XDG_STATE_HOME", folder.path().c_str(), 1);
      ::execl(TATITATI_BINARY, TATITATI_BINARY, "--from", "2", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    ASSERT_GT(pid, 0);
    const std::string find = "xwininfo -display " + display_->name() + " -name '" +
                             std::string(kTitle) + "' >/dev/null 2>&1";
    bool shown = false;
    for (int tries = 0; !shown && tries < 2000; ++tries) {
      shown = std::system(find.c_str()) == 0;
      if (!shown) ::usleep(10'000);
    }
    EXPECT_TRUE(shown) << "no window";
    ::kill(pid, signal);
    std::string said;
    std::array<char, 512> buffer;
    for (ssize_t n; (n = ::read(out[0], buffer.data(), buffer.size())) > 0;)
      said.append(buffer.data(), n);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal, not ended by it";
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_NE(said.find(std::string("stopped by ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT")),
              std::string::npos)
        << said;
  }
}

// On a 1366 x 768 screen under openbox, --scale 4 (1280 x 960) is lowered to what fits with the
// frame, with one line saying so: the window, title bar and all, is on the screen.
TEST(WindowUnderWindowManager, AScaleTooLargeIsLoweredToFitTheScreen) {
  if (!OnPath("Xvfb") || !OnPath("openbox")) GTEST_SKIP() << "needs Xvfb and openbox";
  const std::unique_ptr<VirtualDisplay> display = VirtualDisplay::Start("1366x768x24");
  ASSERT_NE(display, nullptr) << "Xvfb did not start";
  const InFolder folder;
  const std::unique_ptr<WindowManager> wm = WindowManager::Start(display->name(), folder.path());
  ASSERT_NE(wm, nullptr) << "openbox did not start";
  const std::filesystem::path file = folder.path() / "tatitati" / "window";
  const ProgramRun run =
      RunProgramWith("DISPLAY=" + display->name() +
                         " SDL_VIDEODRIVER=x11 XDG_STATE_HOME=" + folder.path().string(),
                     "--scale 4 --from 2 --to 3");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("--scale 4: 1280 x 960 does not fit the screen's usable area"),
            std::string::npos)
      << run.out;
  std::string why;
  const std::vector<char> bytes = FileBytes(file);
  const auto state = ParseWindowState(std::string(bytes.begin(), bytes.end()), why);
  ASSERT_TRUE(state) << why;
  // The state keeps the frame's corner and the drawing area's size.
  EXPECT_GE(state->x, 0);
  EXPECT_GE(state->y, 0);
  EXPECT_LE(state->x + state->width, 1366);
  EXPECT_LE(state->y + state->height, 768);
  EXPECT_LT(state->height, 960);
}

// Without a display SDL still starts, on a video driver that draws nowhere: that is no display,
// unless the user asked for that driver.
TEST(WindowWithoutDisplay, EndsWithExitCodeOneAndSaysWhatToDoInstead) {
  const std::string no_display =
      "-u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER -u SDL_RENDER_DRIVER";
  const ProgramRun run = RunProgramWith(no_display, "--to 1");
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_NE(run.out.find("no display"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("--headless"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("--record FILE"), std::string::npos) << run.out;

  const ProgramRun headless = RunProgramWith(no_display, "--headless --to 1");
  EXPECT_EQ(headless.exit_code, 0) << headless.out;
}

TEST(WindowWithoutDisplay, ADriverTheUserNamesIsUsed) {
  const InFolder folder;
  const ProgramRun run =
      RunProgramWith("-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen XDG_STATE_HOME=" +
                         folder.path().string(),
                     "--from 2 --to 2.3");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out.find("no display"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tatitati
