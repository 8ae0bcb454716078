// The window host on a virtual X display of the test's own (Xvfb): what it shows, how it ends.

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

#if defined(__SANITIZE_ADDRESS__)
// The leak check at the end of a test's process stops every thread to scan them; Mesa's
// software GL may still be ending its rasteriser threads then, and under load the checker's
// own thread has crashed on them ("Tracer caught signal 11"), failing a test that had passed.
// A process that loaded Mesa's GL (whose GLX library stays mapped when the driver is unloaded)
// skips that last check: what it could find is the driver's memory, which the window keeps out
// of the check anyway (ForeignAllocations in the window).
extern "C" int __lsan_is_turned_off() {
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::string maps;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) maps.append(buffer, n);
  ::close(fd);
  return maps.find("libGLX_mesa") != std::string::npos ? 1 : 0;
}
#endif

namespace tatitati {
namespace {

using Clock = std::chrono::steady_clock;

bool OnPath(const std::string& program) {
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

// An X server in memory, on the first free display number (Xvfb finds it and says which).
// Its screen is large enough for a 1600 x 1200 window.
class VirtualDisplay {
 public:
  static std::unique_ptr<VirtualDisplay> Start() {
    int fds[2];
    if (::pipe(fds) != 0) return nullptr;
    const std::string fd = std::to_string(fds[1]);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      // -noreset: without it the server resets when its last client leaves, and a window
      // opened right after one closed finds no display.
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    for (char c; ::poll(&ready, 1, 20'000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n';)
      number += c;
    ::close(fds[0]);
    auto display = std::unique_ptr<VirtualDisplay>(new VirtualDisplay(pid, ":" + number));
    if (number.empty()) return nullptr;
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

Ticks SecondsToTicks(double s) {
  return static_cast<Ticks>(s * kTicksPerSecond);
}

RunSetup Span(double from, double to) {
  RunSetup setup;
  setup.show_from = SecondsToTicks(from);
  setup.stop_at = SecondsToTicks(to);
  return setup;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- what the window shows ------------------------------------------------------------------

struct HeadlessFrame {
  std::vector<uint8_t> indices;
  std::vector<uint8_t> palette;
};

// Frame `number` of a run without a window.
HeadlessFrame FrameOfHeadlessRun(int64_t number) {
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

uint8_t Widened(uint8_t c) {
  return static_cast<uint8_t>((c << 2) | (c >> 4));
}

struct Rgb {
  int r, g, b;
};

Rgb ColourAt(const HeadlessFrame& f, int x, int y) {
  const uint8_t* c = &f.palette[3 * f.indices[y * kScreenWidth + x]];
  return {Widened(c[0]), Widened(c[1]), Widened(c[2])};
}

Rgb Unpack(uint32_t p) {
  return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
}

// Checks the window's pixels against the frame scaled as the window scales it: outside the
// picture black; inside, by nearest-neighbour, each source row covering output rows
// y * h / 200 to (y + 1) * h / 200 and each source column a block of w / 320 (the cases keep
// the width a whole multiple), or, `sampled` (a GL's one scaled copy), the source row under
// each output row's centre; or, for the sharp-bilinear finish, each output pixel either the
// colour of the source pixel under it or, on a source pixel's edge, between the colours it
// mixes. Returns how many pixels differ; reports the first few.
int CompareWithFrame(const std::vector<uint32_t>& window, Size area, const HeadlessFrame& frame,
                     const PictureLayout& l, Finish finish, int report = 5, bool sampled = false) {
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

struct ShowCase {
  const char* name;
  const char* renderer;  // SDL_RENDER_DRIVER, or "" for the window's own choice
  Aspect aspect;
  std::optional<int> scale;
  bool fullscreen;
  double from;  // seconds
  double to;
  Size area;  // the drawing area this makes on the 1920 x 1200 screen
};

void PrintTo(const ShowCase& c, std::ostream* os) {
  *os << c.name;
}

// Whether the window's drawing area is the one the case makes. Without a window manager (as on
// this Xvfb) nothing makes an X window fullscreen: SDL takes the display's size for it, and the
// window's own (its windowed size, 1600 x 1200 here) replaces that when the X server's configure
// event comes after, which depends on timing. A fullscreen case takes either, each checked
// below at its own layout.
bool IsTheCasesArea(const ShowCase& c, Size area) {
  if (area.width == c.area.width && area.height == c.area.height) return true;
  return c.fullscreen && area.width == 1600 && area.height == 1200;
}

class WindowShows : public WindowTest, public testing::WithParamInterface<ShowCase> {};

// After a stretch of the run, the window's pixels are the headless frame it last showed,
// scaled: in the title hold (one picture) and in the greets scene's cube loop (every frame
// changes a part of the picture). Every renderer here draws on the processor (Xvfb's GL is
// Mesa's llvmpipe), so a GL renderer named takes the software renderer's nearest finish, in one
// scaled copy whose rows are where GL samples them.
TEST_P(WindowShows, TheHeadlessFrameScaled) {
  const ShowCase& c = GetParam();
  if (*c.renderer) ::setenv("SDL_RENDER_DRIVER", c.renderer, 1);
  WindowSettings o;
  o.aspect = c.aspect;
  o.scale = c.scale;
  o.fullscreen = c.fullscreen;
  WindowPlayer player(o);
  if (*c.renderer && std::string(player.window().renderer_name()) != c.renderer)
    GTEST_SKIP() << "no " << c.renderer << " renderer here";
  RunSetup setup = Span(c.from, c.to);
  ASSERT_EQ(player.Play(setup), 0);

  Size area;
  const std::vector<uint32_t> pixels = player.window().ReadPixels(area);
  ASSERT_TRUE(IsTheCasesArea(c, area)) << area.width << " x " << area.height;
  EXPECT_EQ(player.window().fullscreen(), c.fullscreen);
  const int64_t shown = player.window().shown_frame();
  ASSERT_GE(RetraceStart(shown), SecondsToTicks(c.from));
  ASSERT_LE(RetraceStart(shown), SecondsToTicks(c.to));
  const PictureLayout layout = LayOutPicture(area, c.aspect);
  EXPECT_EQ(player.window().finish(), Finish::Nearest)
      << "renderer " << player.window().renderer_name();
  const bool gl = std::string(player.window().renderer_name()) != "software";
  EXPECT_EQ(
      CompareWithFrame(pixels, area, FrameOfHeadlessRun(shown), layout, Finish::Nearest, 5, gl), 0)
      << "renderer " << player.window().renderer_name();
}

constexpr double kHold = 2.0;       // in the title hold: texts, the photograph, the divider
constexpr double kCubeLoop = 40.0;  // the greets scene's turning cube

INSTANTIATE_TEST_SUITE_P(
    Window, WindowShows,
    testing::Values(
        ShowCase{"Native4to3", "", Aspect::Vga, 1, false, kHold, kHold + 0.2, {320, 240}},
        ShowCase{"Default4to3", "", Aspect::Vga, 4, false, kHold, kHold + 0.2, {1280, 960}},
        ShowCase{"Whole5x6", "", Aspect::Vga, 5, false, kHold, kHold + 0.2, {1600, 1200}},
        ShowCase{"SquareX2", "", Aspect::Square, 2, false, kHold, kHold + 0.2, {640, 400}},
        ShowCase{"FullscreenBars", "", Aspect::Vga, {}, true, kHold, kHold + 0.2, {1920, 1200}},
        ShowCase{"CubeLoop", "", Aspect::Vga, 3, false, kCubeLoop, kCubeLoop + 0.5, {960, 720}},
        ShowCase{"GlNearest", "opengl", Aspect::Vga, 3, false, kHold, kHold + 0.2, {960, 720}},
        ShowCase{
            "GlSquareWhole", "opengl", Aspect::Square, 2, false, kHold, kHold + 0.2, {640, 400}},
        ShowCase{
            "GlCubeLoop", "opengl", Aspect::Vga, 2, false, kCubeLoop, kCubeLoop + 0.3, {640, 480}}),
    [](const testing::TestParamInfo<ShowCase>& p) { return std::string(p.param.name); });

// --- the crt look --------------------------------------------------------------------------

// The look's own drawing of the frame at the layout's size, as XRGB pixels.
std::vector<uint32_t> CrtDrawing(const HeadlessFrame& frame, const PictureLayout& l) {
  CrtLook look(l.w, l.h);
  std::vector<uint32_t> pixels(static_cast<size_t>(l.w) * l.h);
  look.Draw(frame.indices.data(), frame.palette.data(), pixels.data(), l.w, kXrgb);
  return pixels;
}

// How many of the window's pixels differ from the look's drawing of the frame put at the
// layout's place (black around it); reports the first few.
int CompareWithCrt(const std::vector<uint32_t>& window, Size area, const HeadlessFrame& frame,
                   const PictureLayout& l, int report = 5) {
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

class WindowCrt : public WindowTest, public testing::WithParamInterface<ShowCase> {};

// With the crt look the window shows the look's own pixels of the headless frame, drawn at the
// picture's size and put 1:1 in its place; at 1600 x 1200 they are a crt screenshot's.
TEST_P(WindowCrt, ShowsTheLooksDrawingOfTheHeadlessFrame) {
  const ShowCase& c = GetParam();
  if (*c.renderer) ::setenv("SDL_RENDER_DRIVER", c.renderer, 1);
  WindowSettings o;
  o.aspect = c.aspect;
  o.scale = c.scale;
  o.fullscreen = c.fullscreen;
  o.crt_look = true;
  WindowPlayer player(o);
  if (*c.renderer && std::string(player.window().renderer_name()) != c.renderer)
    GTEST_SKIP() << "no " << c.renderer << " renderer here";
  RunSetup setup = Span(c.from, c.to);
  testing::internal::CaptureStderr();
  ASSERT_EQ(player.Play(setup), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  Size area;
  const std::vector<uint32_t> pixels = player.window().ReadPixels(area);
  ASSERT_TRUE(IsTheCasesArea(c, area)) << area.width << " x " << area.height;
  EXPECT_EQ(player.window().fullscreen(), c.fullscreen);
  const PictureLayout layout = LayOutPicture(area, c.aspect);
  ASSERT_GE(layout.h, CrtLook::kMinHeight);
  const int64_t shown = player.window().shown_frame();
  const HeadlessFrame frame = FrameOfHeadlessRun(shown);
  EXPECT_EQ(CompareWithCrt(pixels, area, frame, layout), 0)
      << "renderer " << player.window().renderer_name();
  if (layout.w == 1600 && layout.h == 1200) {
    const Frame f{shown, 0, frame.indices.data(), frame.palette.data()};
    const RgbPicture shot = CrtScreenshotPicture(f, Aspect::Vga);
    int wrong = 0;
    for (int y = 0; y < layout.h; ++y)
      for (int x = 0; x < layout.w; ++x) {
        const uint32_t p = pixels[static_cast<size_t>(y + layout.y) * area.width + x + layout.x];
        const uint8_t* q = &shot.pixels[3 * (static_cast<size_t>(y) * shot.width + x)];
        wrong += (p >> 16 & 255) != q[0] || (p >> 8 & 255) != q[1] || (p & 255) != q[2];
      }
    EXPECT_EQ(wrong, 0) << "the screenshot differs from the window";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowCrt,
    testing::Values(
        ShowCase{"Scale4", "", Aspect::Vga, 4, false, kCubeLoop, kCubeLoop + 0.3, {1280, 960}},
        ShowCase{"FullscreenBars", "", Aspect::Vga, {}, true, kHold, kHold + 0.2, {1920, 1200}},
        ShowCase{"SquareJust600", "", Aspect::Square, 3, false, kHold, kHold + 0.2, {960, 600}},
        ShowCase{
            "GlScale4", "opengl", Aspect::Vga, 4, false, kCubeLoop, kCubeLoop + 0.3, {1280, 960}}),
    [](const testing::TestParamInfo<ShowCase>& p) { return std::string(p.param.name); });

// --- the renderer's choice ------------------------------------------------------------------

// The processes this one started that are copies of it (forked, not run from a program file):
// the window's probe while it runs.
std::vector<std::string> ForkedChildren() {
  std::ifstream own("/proc/self/comm");
  std::string name;
  std::getline(own, name);
  std::vector<std::string> forked;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (std::string pid; children >> pid;) {
      std::ifstream comm("/proc/" + pid + "/comm");
      std::string child;
      if (std::getline(comm, child) && child == name) forked.push_back(pid);
    }
  }
  return forked;
}

int ThreadCount() {
  const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
  return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

struct ChoiceCase {
  const char* name;
  const char* answer;    // what the probe says (TATITATI_RENDERER_PROBE)
  const char* renderer;  // what the window then draws with
  Finish finish;         // and how it scales (the probe's GPU keeps sharp bilinear)
  int scale;
  bool crt;
  Size area;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowChoosesRenderer : public WindowTest, public testing::WithParamInterface<ChoiceCase> {};

// The window opens on the software renderer and takes the probe's answer while it plays: on a
// GPU it goes over to SDL's renderer, in the same size, and shows the same frames (the GL
// renderer here is Mesa's, standing in for a GPU). Once the answer is taken the probe's process
// is gone. (Fullscreen is left out: without a window manager, as here, SDL's fullscreen window
// keeps its windowed size on the X server, which only a GL renderer's pixels show.)
TEST_P(WindowChoosesRenderer, AndShowsTheHeadlessFrame) {
  const ChoiceCase& c = GetParam();
  ::setenv("TATITATI_RENDERER_PROBE", c.answer, 1);
  WindowSettings o;
  o.scale = c.scale;
  o.crt_look = c.crt;
  WindowPlayer player(o);
  EXPECT_STREQ(player.window().renderer_name(), "software");
  RunSetup setup = Span(kCubeLoop, kCubeLoop + 0.3);
  testing::internal::CaptureStderr();
  ASSERT_EQ(player.Play(setup), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(player.window().choosing_renderer());
  EXPECT_STREQ(player.window().renderer_name(), c.renderer);
  EXPECT_EQ(player.window().finish(), c.finish);
  EXPECT_EQ(ForkedChildren(), std::vector<std::string>{});

  Size area;
  const std::vector<uint32_t> pixels = player.window().ReadPixels(area);
  ASSERT_EQ(area.width, c.area.width);
  ASSERT_EQ(area.height, c.area.height);
  const PictureLayout layout = LayOutPicture(area, Aspect::Vga);
  const HeadlessFrame frame = FrameOfHeadlessRun(player.window().shown_frame());
  EXPECT_EQ(c.crt ? CompareWithCrt(pixels, area, frame, layout)
                  : CompareWithFrame(pixels, area, frame, layout, c.finish),
            0)
      << "renderer " << player.window().renderer_name();
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowChoosesRenderer,
    testing::Values(
        ChoiceCase{
            "GpuSharpBilinear", "gpu", "opengl", Finish::SharpBilinear, 3, false, {960, 720}},
        ChoiceCase{"GpuCrt", "gpu", "opengl", Finish::SharpBilinear, 4, true, {1280, 960}},
        ChoiceCase{"Processor", "processor", "software", Finish::Nearest, 3, false, {960, 720}},
        ChoiceCase{"ProcessorCrt", "processor", "software", Finish::Nearest, 4, true, {1280, 960}}),
    [](const testing::TestParamInfo<ChoiceCase>& p) { return std::string(p.param.name); });

// The threads Mesa's llvmpipe rasterises on in this process (it names them llvmpipe-N).
int LlvmpipeThreads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    count += std::getline(comm, name) && name.starts_with("llvmpipe-");
  }
  return count;
}

struct NamedGlCase {
  const char* name;
  const char* renderer;  // SDL_RENDER_DRIVER
  const char* user;      // LP_NUM_THREADS as the user set it, or nullptr
  int threads;           // llvmpipe's threads then
};

void PrintTo(const NamedGlCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowNamedGl : public WindowTest, public testing::WithParamInterface<NamedGlCase> {};

// A GL renderer the user names draws on two llvmpipe threads (LP_NUM_THREADS=2, set before GL
// is loaded), or on as many as the user set.
TEST_P(WindowNamedGl, RasterisesOnTwoThreadsUnlessTheUserSetIt) {
  const NamedGlCase& c = GetParam();
  ::setenv("SDL_RENDER_DRIVER", c.renderer, 1);
  if (c.user) ::setenv("LP_NUM_THREADS", c.user, 1);
  WindowSettings o;
  o.scale = 2;
  WindowPlayer player(o);
  if (std::string(player.window().renderer_name()) != c.renderer)
    GTEST_SKIP() << "no " << c.renderer << " renderer here";
  RunSetup setup = Span(kHold, kHold + 0.2);
  ASSERT_EQ(player.Play(setup), 0);
  const char* set = std::getenv("LP_NUM_THREADS");
  EXPECT_STREQ(set, c.user ? c.user : "2");
  EXPECT_EQ(LlvmpipeThreads(), c.threads);
  EXPECT_EQ(player.window().finish(), Finish::Nearest);
}

INSTANTIATE_TEST_SUITE_P(Window, WindowNamedGl,
                         testing::Values(NamedGlCase{"Opengl", "opengl", nullptr, 2},
                                         NamedGlCase{"Opengles2", "opengles2", nullptr, 2},
                                         NamedGlCase{"UserSetThree", "opengl", "3", 3}),
                         [](const testing::TestParamInfo<NamedGlCase>& p) {
                           return std::string(p.param.name);
                         });

// Without a renderer named, the probe finds Xvfb's GL drawing on the processor: the window
// keeps the software renderer, and neither the probe's process nor GL's threads stay.
TEST_F(WindowTest, TheProbeFindsNoGpuAndLeavesNothing) {
  WindowSettings o;
  o.scale = 2;
  WindowPlayer player(o);
  RunSetup setup = Span(kHold, kHold + 0.3);
  ASSERT_EQ(player.Play(setup), 0);
  for (const auto start = Clock::now(); player.window().choosing_renderer();) {
    ASSERT_LT(SecondsSince(start), 5.0) << "the probe never answered";
    player.window().SettleRenderer();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_STREQ(player.window().renderer_name(), "software");
  EXPECT_EQ(ForkedChildren(), std::vector<std::string>{});
  EXPECT_EQ(ThreadCount(), 1);
}

// A probe that does not answer is ended with the window, or at its time limit while the window
// plays on with the software renderer: its process does not stay.
TEST_F(WindowTest, AProbeThatNeverAnswersIsEnded) {
  ::setenv("TATITATI_RENDERER_PROBE", "never", 1);
  WindowSettings o;
  o.scale = 1;
  {
    WindowPlayer player(o);
    RunSetup setup = Span(kHold, kHold + 0.3);
    ASSERT_EQ(player.Play(setup), 0);
    EXPECT_TRUE(player.window().choosing_renderer());
    EXPECT_EQ(ForkedChildren().size(), 1u);
  }
  EXPECT_EQ(ForkedChildren(), std::vector<std::string>{});

  WindowPlayer player(o);
  const double limit = static_cast<double>(RendererProbe::kTimeLimit) / kNanosPerSecond;
  RunSetup setup = Span(kHold, kHold + limit + 0.3);
  ASSERT_EQ(player.Play(setup), 0);
  EXPECT_FALSE(player.window().choosing_renderer());
  EXPECT_STREQ(player.window().renderer_name(), "software");
  EXPECT_EQ(ForkedChildren(), std::vector<std::string>{});
}

// Below 600 rows the crt look draws the picture sharp and says so once, on standard error and
// for a moment on screen.
TEST_F(WindowTest, CrtLookBelow600RowsIsSharpAndSaysSoOnce) {
  WindowSettings o;
  o.scale = 2;  // 640 x 480
  o.crt_look = true;
  WindowPlayer player(o);
  RunSetup setup = Span(kHold, kHold + 2.5);  // the notice is gone by the end
  testing::internal::CaptureStderr();
  ASSERT_EQ(player.Play(setup), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string line =
      "tatitati: the crt look needs a picture at least 600 rows high; showing it sharp\n";
  EXPECT_EQ(said, line);
  Size area;
  const std::vector<uint32_t> pixels = player.window().ReadPixels(area);
  EXPECT_EQ(CompareWithFrame(pixels, area, FrameOfHeadlessRun(player.window().shown_frame()),
                             LayOutPicture(area, Aspect::Vga), player.window().finish()),
            0);
}

// --- how the run ends ---------------------------------------------------------------------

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

SDL_Event QuitEvent(uint32_t) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  return e;
}

SDL_Event WindowClosed(uint32_t window) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  return e;
}

SDL_Event KeyDown(uint32_t window, SDL_Keycode key, SDL_Scancode code) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = window;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = code;
  return e;
}

SDL_Event EscapeKey(uint32_t window) {
  return KeyDown(window, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
}
SDL_Event SpaceKey(uint32_t window) {
  return KeyDown(window, SDLK_SPACE, SDL_SCANCODE_SPACE);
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

// Space stops virtual time and Space again goes on: the run takes the pause longer.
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
  EXPECT_GE(took, 0.6 + 0.28);
  EXPECT_LT(took, 0.6 + 0.3 + 1.5);
}

// --- moving in the run ----------------------------------------------------------------------

// The frames of a whole headless run: each one's time, and the first frame of each scene.
struct HeadlessRunMap {
  std::vector<Ticks> times;  // by frame number
  std::array<int64_t, 4> scene_first{};

  static HeadlessRunMap Of() {
    struct Listen final : FrameSink, SceneListener {
      HeadlessRunMap map;
      std::array<std::optional<Ticks>, 4> starts;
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
    for (int i = 0; i < 4; ++i) listen.map.scene_first[i] = listen.map.At(*listen.starts[i]);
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

const HeadlessRunMap& RunFrames() {
  static const HeadlessRunMap map = HeadlessRunMap::Of();
  return map;
}

SDL_Event CheckEvent(int step) {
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

SDL_Event KeyDown(uint32_t window, Key key) {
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

// `c` switches between the crt look and sharp pixels, on the frame on screen.
TEST_F(WindowTest, CSwitchesTheLook) {
  const HeadlessRunMap& m = RunFrames();
  WindowSettings o;
  o.scale = 4;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  std::vector<int> checked;
  player.SetEventObserver([&](const SDL_Event& e) {
    const bool crt = e.user.code % 2 == 1;
    EXPECT_EQ(player.window().crt_look(), crt);
    Size area;
    const std::vector<uint32_t> pixels = player.window().ReadPixels(area);
    const HeadlessFrame frame = FrameOfHeadlessRun(player.window().shown_frame());
    const PictureLayout layout = LayOutPicture(area, Aspect::Vga);
    EXPECT_EQ(crt ? CompareWithCrt(pixels, area, frame, layout)
                  : CompareWithFrame(pixels, area, frame, layout, player.window().finish()),
              0)
        << "check " << e.user.code;
    checked.push_back(e.user.code);
  });
  const Key c{SDLK_c, SDL_SCANCODE_C};
  for (const SDL_Event& e : {KeyDown(id, kPeriod), CheckEvent(0), KeyDown(id, c), CheckEvent(1),
                             KeyDown(id, c), CheckEvent(2), EscapeKey(id)}) {
    SDL_Event copy = e;
    SDL_PushEvent(&copy);
  }
  RunSetup setup;
  setup.show_from = m.times[m.At(SecondsToTicks(kCubeLoop))];
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(checked, (std::vector<int>{0, 1, 2}));
}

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

// `s` writes the frame on screen, scaled 5 x 6, to the first free name, never over a file,
// without the status lines that are on screen; it says when, in a form --from takes back to
// that very frame.
TEST_F(WindowTest, AScreenshotIsTheFrameOnScreenScaledFiveBySix) {
  const InFolder folder;
  {
    OutputFile taken("tatitati-0001.png", false);
    taken.Write("x", 1);
    taken.Commit();
  }
  const HeadlessRunMap& m = RunFrames();
  WindowSettings o;
  o.scale = 1;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  int64_t shot_frame = -1;
  bool overlay_on_screen = false;
  player.SetEventObserver([&](const SDL_Event&) {
    shot_frame = player.window().shown_frame();
    Size area;
    const std::vector<uint32_t> pixels = player.window().ReadPixels(area);
    const int wrong =
        CompareWithFrame(pixels, area, FrameOfHeadlessRun(shot_frame),
                         LayOutPicture(area, Aspect::Vga), player.window().finish(), 0);
    overlay_on_screen = wrong > 0;
  });
  for (const SDL_Event& e :
       {SpaceKey(id), KeyDown(id, Key{SDLK_i, SDL_SCANCODE_I}), CheckEvent(0),
        KeyDown(id, Key{SDLK_s, SDL_SCANCODE_S}),
        KeyDown(id, Key{SDLK_F5, SDL_SCANCODE_F5, KMOD_LCTRL}), EscapeKey(id)}) {
    SDL_Event copy = e;
    SDL_PushEvent(&copy);
  }
  RunSetup setup = Span(12.3, 30.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_GE(shot_frame, 0);
  EXPECT_TRUE(overlay_on_screen) << "the status lines are not on screen";

  const HeadlessFrame frame = FrameOfHeadlessRun(shot_frame);
  for (const char* name : {"tatitati-0002.png", "tatitati-0003.png"}) {
    const IndexedPicture shot = ReadIndexedPng(folder.path() / name);
    ASSERT_EQ(shot.width, 1600);
    ASSERT_EQ(shot.height, 1200);
    int wrong = 0;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) {
        const uint8_t index = shot.pixels[static_cast<size_t>(y) * shot.width + x];
        wrong += index != frame.indices[(y / 6) * kScreenWidth + x / 5];
      }
    EXPECT_EQ(wrong, 0) << name;
    for (int i = 0; i < 256; ++i)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(shot.palette[i][k], Widened(frame.palette[3 * i + k])) << name;
  }
  EXPECT_EQ(std::filesystem::file_size(folder.path() / "tatitati-0001.png"), 1u);

  const std::string say = "tatitati: saved tatitati-0002.png (at ";
  const size_t at = said.find(say);
  ASSERT_NE(at, std::string::npos) << said;
  const std::string time = said.substr(at + say.size(), said.find(')', at) - at - say.size());
  const std::optional<TimePoint> point = ParseTimePoint(time);
  ASSERT_TRUE(point) << time;
  EXPECT_EQ(m.At(std::get<Ticks>(*point)), shot_frame) << time;
  EXPECT_NE(said.find("tatitati: saved tatitati-0003.png (at " + time + ")"), std::string::npos)
      << said;
}

// With square pixels a screenshot is 5 x 5 per pixel.
TEST(Screenshot, SquarePixelsAreFiveByFive) {
  const HeadlessFrame frame = FrameOfHeadlessRun(200);
  const Frame f{200, 0, frame.indices.data(), frame.palette.data()};
  const IndexedPicture shot = ScreenshotPicture(f, Aspect::Square);
  ASSERT_EQ(shot.width, 1600);
  ASSERT_EQ(shot.height, 1000);
  int wrong = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      wrong += shot.pixels[static_cast<size_t>(y) * shot.width + x] !=
               frame.indices[(y / 5) * kScreenWidth + x / 5];
  EXPECT_EQ(wrong, 0);
}

// A screenshot and a PNG recording from the same frame are the same file, byte for byte, sharp
// (indexed, each pixel 5 x 6) and with the crt look (an RGB picture of the look), at
// 1600 x 1200 (1600 x 1000 with square pixels). A larger recording puts the same look in black
// bars.
TEST(Screenshot, IsTheRecordingByteForByte) {
  const HeadlessRunMap& m = RunFrames();
  const int64_t number = m.At(SecondsToTicks(kCubeLoop));
  const HeadlessFrame frame = FrameOfHeadlessRun(number);
  const Frame f{number, 0, frame.indices.data(), frame.palette.data()};
  const InFolder folder;
  auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>{std::istreambuf_iterator<char>(in), {}};
  };
  for (const bool crt : {false, true})
    for (const Aspect aspect : {Aspect::Vga, Aspect::Square}) {
      SCOPED_TRACE(aspect == Aspect::Vga ? "vga" : "square");
      SCOPED_TRACE(crt ? "crt" : "sharp");
      const std::string shot = SaveScreenshot(f, aspect, ".", crt);
      RecordSettings o;
      o.path = "recorded.png";
      o.aspect = aspect;
      o.crt_look = crt;
      o.quiet = true;
      o.force = true;
      RunSetup setup;
      setup.show_from = m.times[number];
      setup.stop_at = m.times[number] + kTicksPerSecond / 10;
      ASSERT_EQ(Record(o, setup), 0);
      const std::vector<char> a = read(shot), b = read("recorded.png");
      ASSERT_GT(a.size(), 1000u);
      EXPECT_TRUE(a == b) << shot << " has " << a.size() << " bytes, the recording " << b.size();
      if (crt) {
        const RgbPicture picture = CrtScreenshotPicture(f, aspect);
        EXPECT_EQ(picture.width, 1600);
        EXPECT_EQ(picture.height, aspect == Aspect::Vga ? 1200 : 1000);
      }
      std::filesystem::remove(shot);
    }
  // In bars: 1920 x 1200 holds the 1600 x 1200 picture 160 pixels in.
  const std::vector<uint32_t> look = CrtDrawing(frame, LayOutPicture({1600, 1200}, Aspect::Vga));
  RecordSettings o;
  o.path = "wide.png";
  o.size = Size{1920, 1200};
  o.crt_look = true;
  o.quiet = true;
  RunSetup setup;
  setup.show_from = m.times[number];
  setup.stop_at = m.times[number] + kTicksPerSecond / 10;
  ASSERT_EQ(Record(o, setup), 0);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, "wide.png")) << image.message;
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLORMAP, 0u);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  ASSERT_EQ(image.width, 1920u);
  ASSERT_EQ(image.height, 1200u);
  int wrong = 0;
  for (int y = 0; y < 1200; ++y)
    for (int x = 0; x < 1920; ++x) {
      const bool inside = x >= 160 && x < 1760;
      const uint32_t want = inside ? look[static_cast<size_t>(y) * 1600 + x - 160] : 0;
      const uint8_t* got = &rgb[3 * (static_cast<size_t>(y) * 1920 + x)];
      wrong +=
          got[0] != (want >> 16 & 255) || got[1] != (want >> 8 & 255) || got[2] != (want & 255);
    }
  EXPECT_EQ(wrong, 0);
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

SDL_Event Click(uint32_t window, int clicks) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = window;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.clicks = static_cast<uint8_t>(clicks);
  return e;
}

SDL_Event Wheel(uint32_t window, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = window;
  e.wheel.y = y;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return e;
}

// With keep_open the window stays on the run's last frame at the end, paused, and says so in
// its title; the mouse moves as a player's does there (the wheel 5 s back and on, a click
// resumes and pauses), and Esc ends it with exit code 0.
TEST_F(WindowTest, KeepOpenHoldsTheLastFrameAndTheMouseMoves) {
  WindowSettings o;
  o.scale = 1;
  o.keep_open = true;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  std::vector<int64_t> seen;
  std::vector<std::string> titles;
  player.SetEventObserver([&](const SDL_Event& e) {
    const std::string title = SDL_GetWindowTitle(SDL_GetWindowFromID(id));
    if (e.user.code == 0 && title.find("the end") == std::string::npos) {
      SDL_Delay(10);  // not at the end yet: asked again shortly
      SDL_Event again = CheckEvent(0);
      SDL_PushEvent(&again);
      return;
    }
    seen.push_back(player.window().shown_frame());
    titles.push_back(title);
    if (e.user.code != 0) return;
    for (SDL_Event next : {Wheel(id, -1), CheckEvent(1), Wheel(id, 1), CheckEvent(2), Click(id, 1),
                           CheckEvent(3), Click(id, 1), CheckEvent(4), EscapeKey(id)})
      SDL_PushEvent(&next);
  });
  SDL_Event check = CheckEvent(0);
  SDL_PushEvent(&check);
  RunSetup setup = Span(6.0, 6.3);
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  const int64_t last = player.run_map().last_frame;
  ASSERT_EQ(seen.size(), 5u) << said;
  EXPECT_EQ(seen[0], last);
  EXPECT_NE(titles[0].find("paused on the last frame"), std::string::npos) << titles[0];
  EXPECT_EQ(seen[1], last - kMoveFrames);
  EXPECT_EQ(seen[2], last);
  EXPECT_EQ(titles[3].find("paused"), std::string::npos) << titles[3];  // a click resumes
  EXPECT_NE(titles[4].find("paused"), std::string::npos) << titles[4];  // and pauses
}

// --- the program ----------------------------------------------------------------------------

struct ProgramRun {
  int exit_code = -1;
  std::string out;  // standard output and standard error
  double seconds = 0;
};

// Runs the built program under `env` (arguments of env(1)) with `args`.
ProgramRun RunProgramWith(const std::string& env, const std::string& args) {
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

// The file's bytes.
std::vector<char> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>{std::istreambuf_iterator<char>(in), {}};
}

// The window's pixels below its top `rows` (where the notices are) against the frame there.
int CompareBelow(const std::vector<uint32_t>& window, Size area, int rows,
                 const HeadlessFrame& frame, Finish finish) {
  PictureLayout layout = LayOutPicture(area, Aspect::Vga);
  layout.y -= rows;
  const std::vector<uint32_t> below(window.begin() + static_cast<ptrdiff_t>(rows) * area.width,
                                    window.end());
  return CompareWithFrame(below, {area.width, area.height - rows}, frame, layout, finish);
}

// As a user checks it: playing, paused, after steps, moves and scene moves, `s` saves the frame
// on screen and prints when it was; that printed time, given to the program's own
// `--record x.png --from <time>`, records the same PNG byte for byte; and the window showed
// that frame, the headless run's frame of the time's retrace. The stop message's time is the
// last frame's too.
TEST_F(WindowTest, EveryPrintedTimeBringsBackTheFrameOnScreen) {
  const InFolder folder;
  WindowSettings o;
  o.scale = 1;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  std::vector<int64_t> seen;  // the frame on screen at each check, just before its `s`
  std::atomic<int> checked{0};
  player.SetEventObserver([&](const SDL_Event& e) {
    const int64_t frame = player.window().shown_frame();
    seen.push_back(frame);
    ++checked;
    Size area;
    const std::vector<uint32_t> pixels = player.window().ReadPixels(area);
    // The notice of the screenshot before may still be on the picture's top rows.
    EXPECT_EQ(CompareBelow(pixels, area, 24, FrameOfHeadlessRun(frame), player.window().finish()),
              0)
        << "check " << e.user.code << ", frame " << frame;
  });
  const Key s{SDLK_s, SDL_SCANCODE_S};
  auto push = [&](std::initializer_list<SDL_Event> events) {
    for (SDL_Event e : events) SDL_PushEvent(&e);
  };
  int checks = 0;
  auto shot = [&](std::optional<Key> before) {
    if (before) push({KeyDown(id, *before)});
    push({CheckEvent(checks++), KeyDown(id, s)});
  };
  std::thread user([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    shot(std::nullopt);  // while it plays
    shot(kPeriod);       // paused by a step
    shot(kRight);
    shot(kLeft);
    shot(kComma);
    shot(kPageDown);
    shot(kHome);
    // Once the window is at the start (however long the moves took): playing again.
    for (const auto start = Clock::now(); checked < checks && SecondsSince(start) < 60;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    push({SpaceKey(id)});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    shot(std::nullopt);
    push({EscapeKey(id)});
  });
  RunSetup setup = Span(25.0, 60.0);
  testing::internal::CaptureStderr();
  const int code = player.Play(setup);
  const std::string said = testing::internal::GetCapturedStderr();
  user.join();
  EXPECT_EQ(code, 0);
  ASSERT_EQ(static_cast<int>(seen.size()), checks) << said;

  const HeadlessRunMap& m = RunFrames();
  for (int k = 0; k < checks; ++k) {
    const std::string name = fmt::format("tatitati-{:04d}.png", k + 1);
    SCOPED_TRACE(name);
    const std::string say = "tatitati: saved " + name + " (at ";
    const size_t at = said.find(say);
    ASSERT_NE(at, std::string::npos) << said;
    const size_t begin = at + say.size();
    const std::string time = said.substr(begin, said.find(')', begin) - begin);
    // The time stands for the frame on screen, by the one rule.
    const std::optional<TimePoint> point = ParseTimePoint(time);
    ASSERT_TRUE(point) << time;
    EXPECT_EQ(m.At(std::get<Ticks>(*point)), seen[k]) << time;
    // The PNG is that frame.
    const HeadlessFrame frame = FrameOfHeadlessRun(seen[k]);
    const IndexedPicture png = ReadIndexedPng(folder.path() / name);
    int wrong = 0;
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x)
        wrong += png.pixels[static_cast<size_t>(y) * png.width + x] !=
                 frame.indices[(y / 6) * kScreenWidth + x / 5];
    EXPECT_EQ(wrong, 0);
    // And the program's own recording from the printed time is the same file.
    const ProgramRun record =
        RunProgramWith("", "--record again.png --force --quiet --from '" + time + "'");
    ASSERT_EQ(record.exit_code, 0) << record.out;
    EXPECT_TRUE(FileBytes(folder.path() / name) == FileBytes(folder.path() / "again.png"))
        << "--from " << time << " recorded another picture";
  }
  // Moved as asked: a step on, 350 frames on and back, a step back, the next scene's start,
  // the start.
  ASSERT_EQ(checks, 8);
  EXPECT_EQ(seen[2], seen[1] + kMoveFrames);
  EXPECT_EQ(seen[3], seen[1]);
  EXPECT_EQ(seen[4], seen[1] - 1);
  EXPECT_EQ(seen[5], m.First(Scene::Greets));
  EXPECT_EQ(seen[6], 0);
  EXPECT_GT(seen[7], 0);
  const std::string stop = "tatitati: stopped at ";
  const size_t stopped = said.find(stop);
  ASSERT_NE(stopped, std::string::npos) << said;
  const std::string time =
      said.substr(stopped + stop.size(), said.find('\n', stopped) - stopped - stop.size());
  const std::optional<TimePoint> point = ParseTimePoint(time);
  ASSERT_TRUE(point) << time;
  EXPECT_EQ(m.At(std::get<Ticks>(*point)), seen[7]) << time;
}

// Frame `number`'s reduced-flash picture as a recording has it: the filter fed every frame of a
// headless run from the start. Empty where the frame is shown as it is.
std::vector<uint32_t> ReducedFrameOfHeadlessRun(int64_t number) {
  struct Catch final : FrameSink {
    int64_t number;
    FlashReducer reducer{FindSpansToReduce(DefaultProfile(), kDefaultFreeMemoryBytes)};
    std::vector<uint32_t> pixels;
    void ShowFrame(const Frame& f) override {
      const uint32_t* reduced = reducer.Apply(f.time, f.indices, f.palette);
      if (f.number != number) return;
      if (reduced) pixels.assign(reduced, reduced + kScreenBytes);
      throw RunStopped{f.time};
    }
  } sink;
  sink.number = number;
  RunSetup setup;
  setup.sink = &sink;
  RunIntro(setup);
  return sink.pixels;
}

// The window's pixels against 320 x 200 RGB pixels scaled by nearest-neighbour as the window
// scales them (CompareWithFrame's rows and columns), below the area's top `skip` rows (where
// the notices are). Returns how many differ.
int CompareWithPixels(const std::vector<uint32_t>& window, Size area,
                      const std::vector<uint32_t>& picture, const PictureLayout& l, int skip = 0) {
  int wrong = 0;
  for (int y = std::max(l.y, skip); y < l.y + l.h; ++y) {
    int sy = (y - l.y) * kScreenHeight / l.h;
    while ((sy + 1) * l.h / kScreenHeight <= y - l.y) ++sy;
    while (sy * l.h / kScreenHeight > y - l.y) --sy;
    for (int x = l.x; x < l.x + l.w; ++x) {
      const int sx = (x - l.x) * kScreenWidth / l.w;
      wrong += (window[static_cast<size_t>(y) * area.width + x] & 0xffffff) !=
               (picture[static_cast<size_t>(sy) * kScreenWidth + sx] & 0xffffff);
    }
  }
  return wrong;
}

// With --flashes reduce, in the warp: the window shows the reduced picture a recording has at
// that frame, though it started playing there; its screenshot is the file the program's own
// `--record x.png --flashes reduce --from <printed time>` makes; `h` brings back the original.
TEST_F(WindowTest, ReducedFlashesShowTheRecordingsPictureAndHSwitchesBack) {
  const InFolder folder;
  WindowSettings o;
  o.scale = 1;
  o.reduce_flashes = true;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  std::vector<int> checked;
  int64_t frame = -1;
  player.SetEventObserver([&](const SDL_Event& e) {
    checked.push_back(e.user.code);
    frame = player.window().shown_frame();
    Size area;
    const std::vector<uint32_t> pixels = player.window().ReadPixels(area);
    const PictureLayout layout = LayOutPicture(area, Aspect::Vga);
    ASSERT_EQ(player.window().finish(), Finish::Nearest);
    const HeadlessFrame original = FrameOfHeadlessRun(frame);
    if (e.user.code == 0) {
      const std::vector<uint32_t> reduced = ReducedFrameOfHeadlessRun(frame);
      ASSERT_FALSE(reduced.empty()) << "frame " << frame << " is not reduced";
      ASSERT_NE(player.window().shown_pixels(), nullptr);
      EXPECT_EQ(CompareWithPixels(pixels, area, reduced, layout), 0) << "frame " << frame;
      EXPECT_GT(CompareWithFrame(pixels, area, original, layout, Finish::Nearest, 0), 0)
          << "the reduced picture of frame " << frame << " is the original";
    } else {
      EXPECT_EQ(player.window().shown_pixels(), nullptr);
      // Below the notice that says so.
      EXPECT_EQ(CompareBelow(pixels, area, 24, original, Finish::Nearest), 0) << "frame " << frame;
    }
  });
  const Key h{SDLK_h, SDL_SCANCODE_H};
  const Key s{SDLK_s, SDL_SCANCODE_S};
  for (const SDL_Event& e : {KeyDown(id, kPeriod), CheckEvent(0), KeyDown(id, s), KeyDown(id, h),
                             CheckEvent(1), EscapeKey(id)}) {
    SDL_Event copy = e;
    SDL_PushEvent(&copy);
  }
  RunSetup setup = Span(15.0, 20.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(checked, (std::vector<int>{0, 1})) << said;

  const std::string say = "tatitati: saved tatitati-0001.png (at ";
  const size_t at = said.find(say);
  ASSERT_NE(at, std::string::npos) << said;
  const size_t begin = at + say.size();
  const std::string time = said.substr(begin, said.find(')', begin) - begin);
  const ProgramRun record = RunProgramWith(
      "", "--record again.png --flashes reduce --force --quiet --from '" + time + "'");
  ASSERT_EQ(record.exit_code, 0) << record.out;
  EXPECT_TRUE(FileBytes(folder.path() / "tatitati-0001.png") ==
              FileBytes(folder.path() / "again.png"))
      << "--flashes reduce --from " << time << " recorded another picture";
}

// Started with the original picture, the first `h` finds the spans and plays the run again to
// the frame on screen: its reduced picture is the recording's, as if reduced from the start.
TEST_F(WindowTest, HFromTheOriginalShowsTheFrameOnScreenReduced) {
  WindowSettings o;
  o.scale = 1;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  std::vector<int64_t> frames;
  player.SetEventObserver([&](const SDL_Event&) {
    frames.push_back(player.window().shown_frame());
    Size area;
    const std::vector<uint32_t> pixels = player.window().ReadPixels(area);
    const std::vector<uint32_t> reduced = ReducedFrameOfHeadlessRun(frames.back());
    ASSERT_FALSE(reduced.empty());
    // Below the notice that says so.
    EXPECT_EQ(CompareWithPixels(pixels, area, reduced, LayOutPicture(area, Aspect::Vga), 24), 0)
        << "frame " << frames.back();
  });
  const Key h{SDLK_h, SDL_SCANCODE_H};
  for (const SDL_Event& e : {KeyDown(id, kPeriod), KeyDown(id, h), CheckEvent(0), EscapeKey(id)}) {
    SDL_Event copy = e;
    SDL_PushEvent(&copy);
  }
  RunSetup setup = Span(15.0, 20.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(frames.size(), 1u);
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
