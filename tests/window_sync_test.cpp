// --video-sync in the window: a blend refresh between two frames shows their mix by the cadence
// model's weights, sharp and in the crt look, and every mode plays the run in its time.

#include "host/window/frame_blender.h"
#include "run/cadence.h"
#include "window_test_support.h"

namespace tatitati {
namespace {

uint32_t Pixel(const HeadlessFrame& f, int x, int y) {
  const Rgb c = ColourAt(f, x, y);
  return static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
}

// Each channel of two pixels by 256ths, rounded: the model's mix, worked out here on its own.
uint32_t Mixed(uint32_t a, uint32_t b, int wa, int wb) {
  uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    const int c =
        (static_cast<int>(a >> shift & 255) * wa + static_cast<int>(b >> shift & 255) * wb + 128) >>
        8;
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

struct MixCase {
  const char* name;
  bool crt;
  int scale;  // square pixels: 320 x 200 times this
};

void PrintTo(const MixCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowBlend : public WindowTest, public testing::WithParamInterface<MixCase> {};

// Two frames of the greets scene's turning cube, and a 144 Hz refresh that ends a quarter of a
// refresh into the second: 3/4 of the first and 1/4 of the second (192 and 64 256ths). The
// window's pixels are that mix of the two pictures (the crt look's drawings of them with the
// look), and every pixel the two frames share is exactly as in either.
TEST_P(WindowBlend, ARefreshBetweenTwoFramesShowsTheirMix) {
  const MixCase& c = GetParam();
  const int64_t first = RunFrames().At(SecondsToTicks(kCubeLoop));
  const HeadlessFrame a = FrameOfHeadlessRun(first);
  const HeadlessFrame b = FrameOfHeadlessRun(first + 1);
  ASSERT_NE(a.indices, b.indices);

  const Cadence cadence(VideoSync::Blend, {144});
  const FrameMix mix = cadence.At(static_cast<double>(first + 1) * cadence.frame_period() +
                                  cadence.refresh_period() / 4);
  ASSERT_EQ(mix.count, 2);
  ASSERT_EQ(mix.frames[0], first);
  ASSERT_EQ(mix.weights[0], 192);

  WindowSettings o;
  o.aspect = Aspect::Square;
  o.scale = c.scale;
  o.crt_look = c.crt;
  o.look_given = true;
  Window window(o);
  const std::array<Frame, 2> frames = {
      Frame{first, RetraceStart(first), a.indices.data(), a.palette.data()},
      Frame{first + 1, RetraceStart(first + 1), b.indices.data(), b.palette.data()}};
  FrameBlender blender;
  blender.Add(frames[0], nullptr);
  blender.Add(frames[1], nullptr);
  window.Show(frames[0]);
  ASSERT_TRUE(window.ShowMix(frames.data(), mix.weights.data(), 2, blender.Mix(mix)));
  EXPECT_EQ(window.shown_frame(), first + 1);

  Size area;
  const std::vector<uint32_t> got = window.ReadPixels(area);
  const PictureLayout layout = LayOutPicture(area, Aspect::Square);
  ASSERT_EQ(layout.w, 320 * c.scale);
  std::vector<uint32_t> look_a, look_b;
  if (c.crt) {
    look_a = CrtDrawing(a, layout);
    look_b = CrtDrawing(b, layout);
  }
  int wrong = 0, same = 0;
  for (int y = 0; y < layout.h; ++y)
    for (int x = 0; x < layout.w; ++x) {
      const size_t at = static_cast<size_t>(y) * layout.w + x;
      const uint32_t pa = c.crt ? look_a[at] & 0xFFFFFF : Pixel(a, x / c.scale, y / c.scale);
      const uint32_t pb = c.crt ? look_b[at] & 0xFFFFFF : Pixel(b, x / c.scale, y / c.scale);
      const uint32_t shown =
          got[static_cast<size_t>(y + layout.y) * area.width + x + layout.x] & 0xFFFFFF;
      if (pa == pb) {
        ++same;
        if (shown != pa && ++wrong <= 5)
          ADD_FAILURE() << "unchanged pixel " << x << "," << y << " is " << std::hex << shown
                        << ", not " << pa;
      } else if (shown != Mixed(pa, pb, 192, 64) && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << shown << ", not "
                      << Mixed(pa, pb, 192, 64) << " (mixed from " << pa << " and " << pb << ")";
      }
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(same, layout.w * layout.h / 2);  // most of the picture stays as it is
}

INSTANTIATE_TEST_SUITE_P(Window, WindowBlend,
                         testing::Values(MixCase{"Sharp", false, 1}, MixCase{"Sharp3x", false, 3},
                                         MixCase{"CrtLook", true, 3}),
                         [](const testing::TestParamInfo<MixCase>& i) { return i.param.name; });

// Each mode plays the run in its time (the window's display here is Xvfb's 60 Hz, drawn by the
// software renderer without vsync) and ends it as asked; a mode or rate not known is a usage
// error.
TEST_F(WindowTest, EveryVideoSyncModePlaysTheRunInItsTime) {
  const InFolder folder;
  const std::string env = "DISPLAY=" + display_->name() +
                          " SDL_VIDEODRIVER=x11 XDG_STATE_HOME=" + folder.path().string();
  for (std::string_view mode : kVideoSyncNames) {
    SCOPED_TRACE(mode);
    const ProgramRun run =
        RunProgramWith(env, "--from 40 --to 40.5 --video-sync " + std::string(mode));
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_GE(run.seconds, 0.5 - 0.015) << run.out;
  }
  const ProgramRun bad = RunProgramWith(env, "--to 1 --video-sync oversample");
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.out.find("'oversample' is not one of auto, exact, drop, blend, match"),
            std::string::npos)
      << bad.out;
  const ProgramRun bad_rate = RunProgramWith(env, "--to 1 --refresh 75");
  EXPECT_EQ(bad_rate.exit_code, 2);
  EXPECT_NE(bad_rate.out.find("'75' is not one of 70, 140, 210, 280, auto"), std::string::npos)
      << bad_rate.out;
}

// The status (i) and the help (F1) name the display's rate and what the mode does there, as
// the cadence model says it.
TEST_F(WindowTest, TheStatusAndTheHelpSayWhatTheDisplaysRateDoes) {
  for (VideoSync sync : {VideoSync::Auto, VideoSync::Blend, VideoSync::Match}) {
    SCOPED_TRACE(NameOf(sync));
    WindowSettings o;
    o.scale = 2;
    o.video_sync = sync;
    WindowPlayer player(o);
    const std::string want =
        DescribeSync(sync, {static_cast<double>(kNanosPerSecond) /
                            static_cast<double>(player.window().refresh_period())});
    std::vector<std::string> status, help;
    player.SetEventObserver([&](const SDL_Event& e) {
      if (e.type != CheckEvent(0).type) return;
      const uint32_t id = player.window().id();
      if (e.user.code == 0) {
        SDL_Event i = KeyDown(id, SDLK_i, SDL_SCANCODE_I);
        SDL_PushEvent(&i);
        SDL_Event next = CheckEvent(1);
        SDL_PushEvent(&next);
      } else if (e.user.code == 1) {
        status = player.window().overlay_lines();
        SDL_Event i = KeyDown(id, SDLK_i, SDL_SCANCODE_I);
        SDL_Event f1 = KeyDown(id, SDLK_F1, SDL_SCANCODE_F1);
        SDL_PushEvent(&i);
        SDL_PushEvent(&f1);
        SDL_Event next = CheckEvent(2);
        SDL_PushEvent(&next);
      } else {
        help = player.window().overlay_lines();
        SDL_Event esc = EscapeKey(id);
        SDL_PushEvent(&esc);
      }
    });
    SDL_Event check = CheckEvent(0);
    ASSERT_EQ(SDL_PushEvent(&check), 1);
    RunSetup setup = Span(2, 30);
    testing::internal::CaptureStderr();
    EXPECT_EQ(player.Play(setup), 0);
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), want);
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help.back(), want);
    EXPECT_EQ(want.find(" Hz display: "), want.find(' '));
  }
}

}  // namespace
}  // namespace tatitati
