// The reduced-flash picture in the window: the recording's pictures, and h switching back.

#include "window_test_support.h"

namespace tatitati {
namespace {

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

}  // namespace
}  // namespace tatitati
