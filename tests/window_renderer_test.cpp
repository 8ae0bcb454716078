// The window's renderer: the probe's choice, GL's threads, and what stays of them.

#include "window_test_support.h"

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

}  // namespace
}  // namespace tatitati
