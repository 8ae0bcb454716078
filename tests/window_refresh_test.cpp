// --refresh under a real X server with Debian's dummy video driver: a fullscreen mode at the
// VGA's rate while the program plays, the desktop's mode back after q and after the signals
// the program catches, the mode never touched without --refresh, and one line where the display
// has no such mode. Each test starts its own Xorg on a free display number, as the current
// user, with a configuration of its own in a temporary folder.

#include <sstream>

#include "host/common/interrupt.h"
#include "run/cat.h"
#include "window_test_support.h"

namespace tatitati {
namespace {

namespace fs = std::filesystem;

struct CommandRun {
  int exit_code = -1;
  std::string out;
};

// A shell command's standard output and exit code.
CommandRun RunShell(const std::string& command) {
  CommandRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    run.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

constexpr const char* kDriver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";
// The VGA's own timing (25.175 MHz, 800 x 449: 70.086 Hz), and the same at 60 Hz.
constexpr const char* kMode70 =
    "  Modeline \"640x400_70\" 25.175 640 656 752 800 400 412 414 449 -hsync +vsync\n";
constexpr const char* kMode60 =
    "  Modeline \"640x400_60\" 21.552 640 656 752 800 400 412 414 449 -hsync +vsync\n";

// An Xorg server with the dummy driver whose monitor lists the modelines given, the first one
// the desktop's mode.
class DummyXorg {
 public:
  static std::unique_ptr<DummyXorg> Start(bool with_70, std::string& why) {
    for (const char* program : {"Xorg", "xrandr"})
      if (!OnPath(program)) {
        why = std::string(program) + " is not installed";
        return nullptr;
      }
    if (!fs::exists(kDriver)) {
      why = "the dummy video driver (xserver-xorg-video-dummy) is not installed";
      return nullptr;
    }
    auto x = std::unique_ptr<DummyXorg>(new DummyXorg);
    x->folder_ = fs::temp_directory_path() /
                 ("tatitati-xorg-" + std::to_string(::getpid()) + "-" + std::to_string(Count()));
    fs::remove_all(x->folder_);
    fs::create_directories(x->folder_ / "conf.d");
    std::ofstream(x->folder_ / "xorg.conf")
        << "Section \"Monitor\"\n  Identifier \"Monitor0\"\n  HorizSync 5.0 - 1000.0\n"
           "  VertRefresh 5.0 - 1000.0\n"
        << kMode60 << (with_70 ? kMode70 : "")
        << "EndSection\nSection \"Device\"\n  Identifier \"Card0\"\n  Driver \"dummy\"\n"
           "  VideoRam 65536\nEndSection\nSection \"Screen\"\n  Identifier \"Screen0\"\n"
           "  Device \"Card0\"\n  Monitor \"Monitor0\"\n  DefaultDepth 24\n"
           "  SubSection \"Display\"\n    Depth 24\n    Modes \"640x400_60\""
        << (with_70 ? " \"640x400_70\"" : "") << "\n  EndSubSection\nEndSection\n";
    const std::string config = (x->folder_ / "xorg.conf").string();
    const std::string configdir = (x->folder_ / "conf.d").string();
    const std::string log = (x->folder_ / "Xorg.log").string();
    const StartedServer server = StartXServer({"Xorg", "-config", config, "-configdir", configdir,
                                               "-noreset", "-nolisten", "tcp", "-logfile", log},
                                              30'000);
    x->pid_ = server.pid;
    if (server.name.empty()) {
      why = "Xorg could not start here as this user (its log: " + log + ")";
      return nullptr;
    }
    x->name_ = server.name;
    return x;
  }
  ~DummyXorg() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      for (int waited_ms = 0; ::waitpid(pid_, nullptr, WNOHANG) == 0; waited_ms += 10) {
        if (waited_ms == 5000) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, nullptr, 0);
          break;
        }
        ::usleep(10'000);
      }
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  const std::string& name() const { return name_; }
  const fs::path& folder() const { return folder_; }

  // The rate of the screen's current mode as xrandr prints it ("70.09"), or "" if none.
  std::string CurrentRate() const {
    const CommandRun r = RunShell("DISPLAY=" + name_ + " xrandr --current 2>/dev/null");
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      const size_t star = line.find('*');
      if (star == std::string::npos) continue;
      size_t begin = line.rfind(' ', star);
      begin = begin == std::string::npos ? 0 : begin + 1;
      return line.substr(begin, star - begin);
    }
    return "";
  }

 private:
  DummyXorg() = default;
  static int Count() {
    static std::atomic<int> count{0};
    return count++;
  }
  pid_t pid_ = -1;
  std::string name_;
  fs::path folder_;
};

class DummyXorgTest : public testing::Test {
 protected:
  void Start(bool with_70) {
    std::string why;
    xorg_ = DummyXorg::Start(with_70, why);
    if (!xorg_) GTEST_SKIP() << why;
    ASSERT_EQ(xorg_->CurrentRate(), "60.00");
    env_ = "DISPLAY=" + xorg_->name() +
           " SDL_VIDEODRIVER=x11 XDG_STATE_HOME=" + xorg_->folder().string();
  }
  void SetUp() override {
    for (const char* name : {"DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

  // This process's windows on the server.
  void UseServer() {
    ::setenv("DISPLAY", xorg_->name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::unsetenv("WAYLAND_DISPLAY");
  }

  // The program with `args` under the server, its standard error into a file; the program's
  // signals as a shell's foreground job has them (SIGINT taken too).
  pid_t Launch(const std::string& args) {
    const std::string command = "exec env " + env_ + " '" + std::string(TATITATI_BINARY) + "' " +
                                args + " >'" + (xorg_->folder() / "out").string() + "' 2>&1";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGTERM, SIG_DFL);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }
  std::string Said() const {
    std::ifstream in(xorg_->folder() / "out");
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Waits until the server's mode has the rate, or the program has ended (then false).
  bool WaitForRate(pid_t pid, const std::string& rate) {
    for (;;) {
      if (xorg_->CurrentRate() == rate) return true;
      if (::waitpid(pid, &status_, WNOHANG) == pid) return false;
      ::usleep(20'000);
    }
  }

  std::unique_ptr<DummyXorg> xorg_;
  std::string env_;
  int status_ = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// In the window, q ends the run: the screen is at 70 Hz while it plays (--refresh 70 or auto)
// and at 60 Hz again once the window is gone.
TEST_F(DummyXorgTest, TheModeIs70HzWhilePlayingAndBackAfterQ) {
  Start(true);
  if (IsSkipped()) return;
  UseServer();
  for (int asked : {70, 0}) {
    SCOPED_TRACE(asked);
    std::string while_playing;
    {
      WindowSettings o;
      o.fullscreen = true;
      o.refresh_hz = asked;
      WindowPlayer player(o);
      player.SetEventObserver([&](const SDL_Event& e) {
        if (e.type != CheckEvent(0).type) return;
        while_playing = xorg_->CurrentRate();
        SDL_Event q = KeyDown(player.window().id(), SDLK_q, SDL_SCANCODE_Q);
        SDL_PushEvent(&q);
      });
      SDL_Event check = CheckEvent(0);
      ASSERT_EQ(SDL_PushEvent(&check), 1);
      RunSetup setup = Span(2, 30);
      testing::internal::CaptureStderr();
      EXPECT_EQ(player.Play(setup), 0);
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_EQ(said.find("--refresh"), std::string::npos) << said;
      EXPECT_EQ(player.window().refresh_period(), kNanosPerSecond / 70);
    }
    EXPECT_EQ(while_playing, "70.09");
    EXPECT_EQ(xorg_->CurrentRate(), "60.00");
  }
}

// From a window, f goes to fullscreen in the 70 Hz mode and back to the window and the
// desktop's 60 Hz.
TEST_F(DummyXorgTest, FGoesToTheModeAndBack) {
  Start(true);
  if (IsSkipped()) return;
  UseServer();
  std::vector<std::string> seen;
  {
    WindowSettings o;
    o.scale = 1;
    o.refresh_hz = 70;
    WindowPlayer player(o);
    player.SetEventObserver([&](const SDL_Event& e) {
      if (e.type != CheckEvent(0).type) return;
      seen.push_back(xorg_->CurrentRate());
      const uint32_t id = player.window().id();
      SDL_Event key = e.user.code < 2 ? KeyDown(id, SDLK_f, SDL_SCANCODE_F)
                                      : KeyDown(id, SDLK_q, SDL_SCANCODE_Q);
      SDL_PushEvent(&key);
      if (e.user.code < 2) {
        SDL_Event next = CheckEvent(e.user.code + 1);
        SDL_PushEvent(&next);
      }
    });
    SDL_Event check = CheckEvent(0);
    ASSERT_EQ(SDL_PushEvent(&check), 1);
    RunSetup setup = Span(2, 30);
    EXPECT_EQ(player.Play(setup), 0);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"60.00", "70.09", "60.00"}));
  EXPECT_EQ(xorg_->CurrentRate(), "60.00");
}

// The whole program, ended by SIGTERM, SIGINT or SIGHUP (with a trace too, which a signal
// leaves unwritten): the desktop's mode is back, and the exit code is the signal's.
TEST_F(DummyXorgTest, TheDesktopsModeIsBackAfterASignal) {
  Start(true);
  if (IsSkipped()) return;
  struct Case {
    int signal;
    const char* extra;
  };
  const fs::path trace = xorg_->folder() / "trace.jsonl";
  for (const Case& c :
       {Case{SIGTERM, ""}, Case{SIGINT, ""}, Case{SIGHUP, ""}, Case{SIGTERM, " --trace "}}) {
    SCOPED_TRACE(::testing::Message() << SignalName(c.signal) << c.extra);
    const bool traced = *c.extra != 0;
    const pid_t pid = Launch("--fullscreen --refresh 70 --to 60" + std::string(c.extra) +
                             (traced ? "'" + trace.string() + "'" : ""));
    ASSERT_TRUE(WaitForRate(pid, "70.09")) << Said();
    ::kill(pid, c.signal);
    ASSERT_EQ(::waitpid(pid, &status_, 0), pid);
    EXPECT_TRUE(WIFEXITED(status_)) << Said();
    EXPECT_EQ(WEXITSTATUS(status_), 128 + c.signal) << Said();
    EXPECT_EQ(xorg_->CurrentRate(), "60.00") << Said();
    EXPECT_NE(Said().find(Cat("stopped by ", SignalName(c.signal))), std::string::npos) << Said();
  }
}

// Without --refresh fullscreen is the desktop's own mode: it never changes while the program
// plays.
TEST_F(DummyXorgTest, WithoutRefreshTheModeNeverChanges) {
  Start(true);
  if (IsSkipped()) return;
  const pid_t pid = Launch("--fullscreen --to 1.5");
  std::vector<std::string> seen;
  while (::waitpid(pid, &status_, WNOHANG) != pid) {
    seen.push_back(xorg_->CurrentRate());
    ::usleep(20'000);
  }
  EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 0) << Said();
  ASSERT_FALSE(seen.empty());
  for (const std::string& rate : seen) ASSERT_EQ(rate, "60.00");
  EXPECT_EQ(xorg_->CurrentRate(), "60.00");
}

// A display with no mode at the VGA's rate: one line says so and the run plays, at 60 Hz.
TEST_F(DummyXorgTest, WithOnly60HzOneLineSaysSoAndItPlays) {
  Start(false);
  if (IsSkipped()) return;
  const CommandRun r = RunShell("env " + env_ + " '" + std::string(TATITATI_BINARY) +
                                "' --fullscreen --refresh 70 --to 1 --no-flash-warning 2>&1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out,
            "tatitati: --refresh: the display lists no 70 Hz mode at 640 x 400; playing at its "
            "60 Hz\n");
  EXPECT_EQ(xorg_->CurrentRate(), "60.00");
}

}  // namespace
}  // namespace tatitati
