// Screenshots from the window: the frame on screen, byte for byte the recording's, at a time
// the program prints and takes back.

#include "window_test_support.h"

namespace tatitati {
namespace {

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
  // All at once, so that the player never shows a frame between a check and its `s`.
  auto push = [&](std::initializer_list<SDL_Event> events) {
    std::vector<SDL_Event> all(events);
    SDL_PeepEvents(all.data(), static_cast<int>(all.size()), SDL_ADDEVENT, 0, 0);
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

}  // namespace
}  // namespace tatitati
