#pragma once

// The window tests' virtual display and what they share: an X server of their own (Xvfb), the
// fixture that points SDL at it, the headless run's frames to compare the window with, the
// desktop's events a user makes, and the built program run as a whole.

#include <SDL.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "flash/flash_reducer.h"
#include "flash/flash_run.h"
#include "host/output/output_file.h"
#include "host/record/recorder.h"
#include "host/record/screenshot.h"
#include "host/window/window_play.h"
#include "host/window/window_state.h"
#include "look/crt_look.h"
#include "options/options.h"
#include "png/png.h"
#include "run/intro_run.h"
#include "run/picture_layout.h"
#include "run/program.h"
#include "run/time_point.h"

namespace tatitati {

using Clock = std::chrono::steady_clock;

inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  for (std::string dirs = path; !dirs.empty();) {
    const size_t colon = dirs.find(':');
    const std::string dir = dirs.substr(0, colon);
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    dirs = colon == std::string::npos ? "" : dirs.substr(colon + 1);
  }
  return false;
}

// Starts an X server, `args` (the program first) with "-displayfd N" after them, its output
// gone, ended with the test's process; waits up to `wait_ms` for the display number it chose.
// The display's name (":N") is "" where it said none.
struct StartedServer {
  pid_t pid = -1;
  std::string name;
};
inline StartedServer StartXServer(std::vector<std::string> args, int wait_ms) {
  StartedServer server;
  int fds[2];
  if (::pipe(fds) != 0) return server;
  args.insert(args.end(), {"-displayfd", std::to_string(fds[1])});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  server.pid = ::fork();
  if (server.pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  pollfd ready{fds[0], POLLIN, 0};
  for (char c; ::poll(&ready, 1, wait_ms) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n';)
    number += c;
  ::close(fds[0]);
  if (!number.empty()) server.name = ":" + number;
  return server;
}

// An X server in memory, on the first free display number (Xvfb finds it and says which).
// Its screen is large enough for a 1600 x 1200 window.
class VirtualDisplay {
 public:
  static std::unique_ptr<VirtualDisplay> Start(const std::string& screen = "1920x1200x24") {
    // -noreset: without it the server resets when its last client leaves, and a window opened
    // right after one closed finds no display.
    const StartedServer server =
        StartXServer({"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, 20'000);
    auto display = std::unique_ptr<VirtualDisplay>(new VirtualDisplay(server.pid, server.name));
    if (server.name.empty()) return nullptr;
    return display;
  }
  // Asks the server to end, and makes it end if it has not within two seconds: a test never
  // hangs on it.
  ~VirtualDisplay() {
    ::kill(pid_, SIGTERM);
    for (int waited_ms = 0; ::waitpid(pid_, nullptr, WNOHANG) == 0; waited_ms += 10) {
      if (waited_ms == 2000) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        return;
      }
      ::usleep(10'000);
    }
  }
  const std::string& name() const { return name_; }

 private:
  VirtualDisplay(pid_t pid, std::string name) : pid_(pid), name_(std::move(name)) {}
  pid_t pid_;
  std::string name_;
};

// openbox managing a display, from when it manages the screen (it runs its --startup command
// then) to the object's end.
class WindowManager {
 public:
  static std::unique_ptr<WindowManager> Start(const std::string& display,
                                              const std::filesystem::path& folder) {
    const std::filesystem::path started = folder / "openbox-started";
    std::filesystem::remove(started);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setenv("DISPLAY", display.c_str(), 1);
      const std::string startup = "touch '" + started.string() + "'";
      ::execlp("openbox", "openbox", "--startup", startup.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid < 0) return nullptr;
    auto manager = std::unique_ptr<WindowManager>(new WindowManager(pid));
    for (int waited_ms = 0; !std::filesystem::exists(started) && waited_ms < 20'000;
         waited_ms += 10)
      ::usleep(10'000);
    if (!std::filesystem::exists(started)) return nullptr;
    return manager;
  }
  ~WindowManager() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  explicit WindowManager(pid_t pid) : pid_(pid) {}
  pid_t pid_;
};

class WindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (OnPath("Xvfb")) display_ = VirtualDisplay::Start().release();
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_NE(display_, nullptr) << "Xvfb did not start";
    for (const char* name : kEnvironment) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("DISPLAY", display_->name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_RENDER_DRIVER");
    ::unsetenv("TATITATI_RENDERER_PROBE");
    ::unsetenv("LP_NUM_THREADS");
  }
  // The environment as it was, for the tests that follow in the same process.
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        ::setenv(kEnvironment[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kEnvironment[i]);
    }
  }

  static constexpr const char* kEnvironment[] = {
      "DISPLAY",           "SDL_VIDEODRIVER",         "WAYLAND_DISPLAY",
      "SDL_RENDER_DRIVER", "TATITATI_RENDERER_PROBE", "LP_NUM_THREADS"};
  std::vector<std::optional<std::string>> saved_;
  static inline VirtualDisplay* display_ = nullptr;
};

inline Ticks SecondsToTicks(double s) {
  return static_cast<Ticks>(s * kTicksPerSecond);
}

inline RunSetup Span(double from, double to) {
  RunSetup setup;
  setup.show_from = SecondsToTicks(from);
  setup.stop_at = SecondsToTicks(to);
  return setup;
}

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct HeadlessFrame {
  std::vector<uint8_t> indices;
  std::vector<uint8_t> palette;
};

// Frame `number` of a run without a window.
inline HeadlessFrame FrameOfHeadlessRun(int64_t number) {
  struct Catch final : FrameSink {
    int64_t number;
    HeadlessFrame frame;
    void ShowFrame(const Frame& f) override {
      if (f.number != number) return;
      frame.indices.assign(f.indices, f.indices + kScreenBytes);
      frame.palette.assign(f.palette, f.palette + kPaletteBytes);
      throw RunStopped{f.time};
    }
  } sink;
  sink.number = number;
  RunSetup setup;
  setup.sink = &sink;
  RunIntro(setup);
  return sink.frame;
}

inline uint8_t Widened(uint8_t c) {
  return static_cast<uint8_t>((c << 2) | (c >> 4));
}

struct Rgb {
  int r, g, b;
};

inline Rgb ColourAt(const HeadlessFrame& f, int x, int y) {
  const uint8_t* c = &f.palette[3 * f.indices[y * kScreenWidth + x]];
  return {Widened(c[0]), Widened(c[1]), Widened(c[2])};
}

inline Rgb Unpack(uint32_t p) {
  return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
}

// Checks the window's pixels against the frame scaled as the window scales it: outside the
// picture black; inside, by nearest-neighbour, each source row covering output rows
// y * h / 200 to (y + 1) * h / 200 and each source column a block of w / 320 (the cases keep
// the width a whole multiple), or, `sampled` (a GL's one scaled copy), the source row under
// each output row's centre; or, for the sharp-bilinear finish, each output pixel either the
// colour of the source pixel under it or, on a source pixel's edge, between the colours it
// mixes. Returns how many pixels differ; reports the first few.
inline int CompareWithFrame(const std::vector<uint32_t>& window, Size area,
                            const HeadlessFrame& frame, const PictureLayout& l, Finish finish,
                            int report = 5, bool sampled = false) {
  // Sharp bilinear: the frame at the next whole multiple (kx, ky), sampled linearly at the
  // centre of each output pixel; the two texels mixed on an axis belong to source pixels p0, p1.
  auto taps = [](int out, int origin, int length, int source, int k, int& p0, int& p1) {
    const double u = (out - origin + 0.5) * source * k / length - 0.5;
    const int t0 = std::clamp(static_cast<int>(std::floor(u)), 0, source * k - 1);
    const int t1 = std::min(t0 + 1, source * k - 1);
    p0 = t0 / k;
    p1 = t1 / k;
  };
  int wrong = 0;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      const Rgb got = Unpack(window[static_cast<size_t>(y) * area.width + x]);
      const bool inside = x >= l.x && x < l.x + l.w && y >= l.y && y < l.y + l.h;
      Rgb lo{0, 0, 0};
      Rgb hi{0, 0, 0};
      if (inside && (finish == Finish::Nearest || l.whole)) {
        const int sx = (x - l.x) * kScreenWidth / l.w;
        int sy = (y - l.y) * kScreenHeight / l.h;
        while ((sy + 1) * l.h / kScreenHeight <= y - l.y) ++sy;
        while (sy * l.h / kScreenHeight > y - l.y) --sy;
        if (sampled) sy = (2 * (y - l.y) + 1) * kScreenHeight / (2 * l.h);
        lo = hi = ColourAt(frame, sx, sy);
      } else if (inside) {
        int x0, x1, y0, y1;
        taps(x, l.x, l.w, kScreenWidth, l.scale_x, x0, x1);
        taps(y, l.y, l.h, kScreenHeight, l.scale_y, y0, y1);
        lo = {255, 255, 255};
        for (const Rgb c : {ColourAt(frame, x0, y0), ColourAt(frame, x1, y0),
                            ColourAt(frame, x0, y1), ColourAt(frame, x1, y1)}) {
          lo = {std::min(lo.r, c.r), std::min(lo.g, c.g), std::min(lo.b, c.b)};
          hi = {std::max(hi.r, c.r), std::max(hi.g, c.g), std::max(hi.b, c.b)};
        }
        // The GPU's arithmetic may round a step either way.
        lo = {lo.r - 1, lo.g - 1, lo.b - 1};
        hi = {hi.r + 1, hi.g + 1, hi.b + 1};
      }
      const bool ok = got.r >= lo.r && got.r <= hi.r && got.g >= lo.g && got.g <= hi.g &&
                      got.b >= lo.b && got.b <= hi.b;
      if (!ok && ++wrong <= report)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << got.r << "," << got.g << ","
                      << got.b << ", not in " << lo.r << "," << lo.g << "," << lo.b << " .. "
                      << hi.r << "," << hi.g << "," << hi.b;
    }
  }
  return wrong;
}

constexpr double kHold = 2.0;       // in the title hold: texts, the photograph, the divider
constexpr double kCubeLoop = 40.0;  // the greets scene's turning cube

inline SDL_Event QuitEvent(uint32_t) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  return e;
}

inline SDL_Event WindowClosed(uint32_t window) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  return e;
}

inline SDL_Event KeyDown(uint32_t window, SDL_Keycode key, SDL_Scancode code) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = window;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = code;
  return e;
}

inline SDL_Event EscapeKey(uint32_t window) {
  return KeyDown(window, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
}
// q ends the run whatever is open (Esc leaves fullscreen, the help and the inspector first).
inline SDL_Event QuitKey(uint32_t window) {
  return KeyDown(window, SDLK_q, SDL_SCANCODE_Q);
}
inline SDL_Event SpaceKey(uint32_t window) {
  return KeyDown(window, SDLK_SPACE, SDL_SCANCODE_SPACE);
}

// The frames of a whole headless run: each one's time, and the first frame of each scene.
struct HeadlessRunMap {
  std::vector<Ticks> times;  // by frame number
  std::array<int64_t, kSceneCount> scene_first{};

  static HeadlessRunMap Of() {
    struct Listen final : FrameSink, SceneListener {
      HeadlessRunMap map;
      SceneStarts starts;
      void ShowFrame(const Frame& f) override {
        EXPECT_EQ(f.number, static_cast<int64_t>(map.times.size()));
        map.times.push_back(f.time);
      }
      void SceneStarted(Scene scene, Ticks time) override {
        starts[static_cast<int>(scene)] = time;
      }
    } listen;
    RunSetup setup;
    setup.sink = &listen;
    setup.scenes = &listen;
    RunIntro(setup);
    for (int i = 0; i < kSceneCount; ++i)
      listen.map.scene_first[i] = listen.map.At(*listen.starts[i]);
    return listen.map;
  }
  // The first frame at or after `t`, or the last.
  int64_t At(Ticks t) const {
    const auto it = std::lower_bound(times.begin(), times.end(), t);
    return it == times.end() ? last() : it - times.begin();
  }
  int64_t last() const { return static_cast<int64_t>(times.size()) - 1; }
  int64_t First(tatitati::Scene s) const { return scene_first[static_cast<int>(s)]; }
};

inline const HeadlessRunMap& RunFrames() {
  static const HeadlessRunMap map = HeadlessRunMap::Of();
  return map;
}

inline SDL_Event CheckEvent(int step) {
  static const uint32_t type = SDL_RegisterEvents(1);
  SDL_Event e{};
  e.type = type;
  e.user.code = step;
  return e;
}

struct Key {
  SDL_Keycode sym;
  SDL_Scancode code;
  uint16_t mod = KMOD_NONE;
};

inline SDL_Event KeyDown(uint32_t window, Key key) {
  SDL_Event e = KeyDown(window, key.sym, key.code);
  e.key.keysym.mod = key.mod;
  return e;
}

const Key kRight{SDLK_RIGHT, SDL_SCANCODE_RIGHT};
const Key kLeft{SDLK_LEFT, SDL_SCANCODE_LEFT};
const Key kPageDown{SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN};
const Key kPageUp{SDLK_PAGEUP, SDL_SCANCODE_PAGEUP};
const Key kHome{SDLK_HOME, SDL_SCANCODE_HOME};
const Key kPeriod{SDLK_PERIOD, SDL_SCANCODE_PERIOD};
const Key kComma{SDLK_COMMA, SDL_SCANCODE_COMMA};

// The current folder, for a test, as a folder of its own.
class InFolder {
 public:
  InFolder() : before_(std::filesystem::current_path()) {
    path_ =
        std::filesystem::temp_directory_path() / ("tatitati-window-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  ~InFolder() {
    std::filesystem::current_path(before_);
    std::filesystem::remove_all(path_);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path before_;
  std::filesystem::path path_;
};

inline SDL_Event Click(uint32_t window, int clicks) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = window;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.clicks = static_cast<uint8_t>(clicks);
  return e;
}

inline SDL_Event Wheel(uint32_t window, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = window;
  e.wheel.y = y;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return e;
}

struct ProgramRun {
  int exit_code = -1;
  std::string out;  // standard output and standard error
  double seconds = 0;
};

// Runs the built program under `env` (arguments of env(1)) with `args`.
inline ProgramRun RunProgramWith(const std::string& env, const std::string& args) {
  const std::string command =
      "env " + env + " '" + std::string(TATITATI_BINARY) + "' " + args + " 2>&1";
  ProgramRun run;
  const auto start = Clock::now();
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    run.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  run.seconds = SecondsSince(start);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The file's bytes.
inline std::vector<char> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>{std::istreambuf_iterator<char>(in), {}};
}

// The look's own drawing of the frame at the layout's size, as XRGB pixels.
inline std::vector<uint32_t> CrtDrawing(const HeadlessFrame& frame, const PictureLayout& l) {
  CrtLook look(l.w, l.h);
  std::vector<uint32_t> pixels(static_cast<size_t>(l.w) * l.h);
  look.Draw(frame.indices.data(), frame.palette.data(), pixels.data(), l.w, kXrgb);
  return pixels;
}

// How many of the window's pixels differ from the look's drawing of the frame put at the
// layout's place (black around it); reports the first few.
inline int CompareWithCrt(const std::vector<uint32_t>& window, Size area,
                          const HeadlessFrame& frame, const PictureLayout& l, int report = 5) {
  const std::vector<uint32_t> look = CrtDrawing(frame, l);
  int wrong = 0;
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x) {
      const bool inside = x >= l.x && x < l.x + l.w && y >= l.y && y < l.y + l.h;
      const uint32_t want =
          inside ? look[static_cast<size_t>(y - l.y) * l.w + (x - l.x)] & 0xFFFFFF : 0;
      const uint32_t got = window[static_cast<size_t>(y) * area.width + x] & 0xFFFFFF;
      if (got != want && ++wrong <= report)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << ", not " << want
                      << std::dec;
    }
  return wrong;
}

// The window's pixels below its top `rows` (where the notices are) against the frame there.
inline int CompareBelow(const std::vector<uint32_t>& window, Size area, int rows,
                        const HeadlessFrame& frame, Finish finish) {
  PictureLayout layout = LayOutPicture(area, Aspect::Vga);
  layout.y -= rows;
  const std::vector<uint32_t> below(window.begin() + static_cast<ptrdiff_t>(rows) * area.width,
                                    window.end());
  return CompareWithFrame(below, {area.width, area.height - rows}, frame, layout, finish);
}

}  // namespace tatitati
