// The window on a virtual display: it shows the headless run's frames, scaled, sharp and in the
// crt look.

#include "window_test_support.h"

namespace tatitati {
namespace {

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

}  // namespace
}  // namespace tatitati
