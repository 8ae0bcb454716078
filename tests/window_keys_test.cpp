// The keys and the mouse as an mpv user reaches for them: Esc leaves fullscreen, the help and
// the inspector before it ends anything, q ends; a double-click switches fullscreen without a
// pause.

#include <fmt/ranges.h>

#include "host/window/overlay.h"
#include "window_test_support.h"

namespace tatitati {
namespace {

const Key kF{SDLK_f, SDL_SCANCODE_F};
const Key kF1{SDLK_F1, SDL_SCANCODE_F1};
const Key kQ{SDLK_q, SDL_SCANCODE_Q};
const Key kInspect{SDLK_k, SDL_SCANCODE_K};

bool SamePlace(const std::optional<Rect>& a, const std::optional<Rect>& b) {
  return a && b && a->x == b->x && a->y == b->y && a->w == b->w && a->h == b->h;
}

const Key kSlower{SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET};
const Key kFaster{SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET};
const Key kBackspace{SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE};
const Key kStatus{SDLK_i, SDL_SCANCODE_I};
const Key kLoop{SDLK_l, SDL_SCANCODE_L};
const Key kShot{SDLK_s, SDL_SCANCODE_S};

bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// ] twice, [ and Backspace: 4 x, 2 x, 1 x, as the status lines (i) and the notice say.
TEST_F(WindowTest, BracketsAndBackspaceChangeTheSpeedAndTheStatusSaysSo) {
  WindowSettings o;
  o.scale = 2;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  std::vector<std::vector<std::string>> seen;
  player.SetEventObserver([&](const SDL_Event& e) {
    seen.push_back(player.window().overlay_lines());
    std::vector<SDL_Event> next;
    switch (e.user.code) {
      case 0:
        next = {KeyDown(id, kStatus), KeyDown(id, kFaster), KeyDown(id, kFaster), CheckEvent(1)};
        break;
      case 1:
        next = {KeyDown(id, kSlower), CheckEvent(2)};
        break;
      case 2:
        next = {KeyDown(id, kBackspace), CheckEvent(3)};
        break;
      default:
        next = {QuitKey(id)};
    }
    for (SDL_Event n : next) SDL_PushEvent(&n);
  });
  SDL_Event check = CheckEvent(0);
  SDL_PushEvent(&check);
  RunSetup setup = Span(2.0, 60.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), 0);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(HasLine(seen[1], "speed 4 x")) << fmt::format("{}", fmt::join(seen[1], "\n"));
  EXPECT_TRUE(HasLine(seen[2], "speed 2 x")) << fmt::format("{}", fmt::join(seen[2], "\n"));
  EXPECT_TRUE(HasLine(seen[3], "speed 1 x")) << fmt::format("{}", fmt::join(seen[3], "\n"));
  EXPECT_FALSE(HasLine(seen[3], "speed 2 x"));
}

// Slow motion shows the run at its share of real time: half a second of it at --speed 1/2
// takes a second at least.
TEST_F(WindowTest, SlowMotionTakesItsShareOfRealTime) {
  const InFolder folder;
  const ProgramRun run =
      RunProgramWith("DISPLAY=" + display_->name() +
                         " SDL_VIDEODRIVER=x11 XDG_STATE_HOME=" + folder.path().string(),
                     "--from 2 --to 2.5 --speed 1/2");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_GE(run.seconds, 1.0 - 0.015) << "slow motion played faster than its share";
}

// l, 30 steps, l: the A-B loop, which playing goes round (the frames go back to its start);
// a step past its end goes to its start too, and a screenshot there is the PNG that
// `--record x.png --from <the loop's printed start>` records.
TEST_F(WindowTest, AnAbLoopGoesRoundAndItsPrintedStartBringsBackItsFrame) {
  const InFolder folder;
  WindowSettings o;
  o.scale = 1;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  int64_t a = -1, b = -1, last = -1, at_shot = -1;
  bool looped = false;
  int asked = 0;
  player.SetEventObserver([&](const SDL_Event& e) {
    const int64_t shown = player.window().shown_frame();
    std::vector<SDL_Event> next;
    switch (e.user.code) {
      case 0:
        next = {SpaceKey(id), KeyDown(id, kLoop), CheckEvent(1)};
        break;
      case 1:
        a = shown;
        for (int i = 0; i < 30; ++i) next.push_back(KeyDown(id, kPeriod));
        next.insert(next.end(), {KeyDown(id, kLoop), SpaceKey(id), CheckEvent(2)});
        break;
      case 2:
        if (b < 0) b = shown;
        // Playing: the frames on screen go on until they go back to the loop's start.
        if (shown >= last && ++asked < 2000) {
          last = shown;
          SDL_Delay(5);
          next = {CheckEvent(2)};
          break;
        }
        looped = shown < last;
        next = {SpaceKey(id), CheckEvent(3)};
        break;
      case 3:
        // Paused within the loop: steps to its end and one past it.
        for (int64_t i = shown; i <= b; ++i) next.push_back(KeyDown(id, kPeriod));
        next.insert(next.end(), {KeyDown(id, kShot), CheckEvent(4)});
        break;
      default:
        at_shot = shown;
        next = {QuitKey(id)};
    }
    for (SDL_Event n : next) SDL_PushEvent(&n);
  });
  SDL_Event check = CheckEvent(0);
  SDL_PushEvent(&check);
  RunSetup setup = Span(21.0, 60.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_GE(a, 0) << said;
  EXPECT_EQ(b, a + 30);
  EXPECT_TRUE(looped) << said;
  EXPECT_EQ(at_shot, a);
  const std::string say = "tatitati: A-B loop from ";
  const size_t at = said.rfind(say);  // the whole loop's line, after the start's
  ASSERT_NE(at, std::string::npos) << said;
  const size_t begin = at + say.size();
  const std::string time = said.substr(begin, said.find(" to ", begin) - begin);
  ASSERT_NE(said.find("saved tatitati-0001.png"), std::string::npos) << said;
  const ProgramRun record =
      RunProgramWith("", "--record again.png --force --quiet --from '" + time + "'");
  ASSERT_EQ(record.exit_code, 0) << record.out;
  EXPECT_TRUE(FileBytes(folder.path() / "tatitati-0001.png") ==
              FileBytes(folder.path() / "again.png"))
      << "--from " << time << " recorded another picture";
}

// F1 at --scale 1 (a 320 x 240 window), with the status lines on too: every line of the help
// is on the screen, each glyph's pixels white where the overlay's drawing of the lines has them.
TEST_F(WindowTest, TheHelpFitsAtScaleOne) {
  for (const bool status : {false, true}) {
    SCOPED_TRACE(status ? "with the status lines" : "the help alone");
    WindowSettings o;
    o.scale = 1;
    WindowPlayer player(o);
    const uint32_t id = player.window().id();
    std::vector<uint32_t> pixels;
    Size area;
    std::vector<std::string> lines;
    player.SetEventObserver([&](const SDL_Event& e) {
      if (e.user.code == 0) {
        std::vector<SDL_Event> next = {SpaceKey(id), KeyDown(id, kF1), CheckEvent(1)};
        if (status) next.insert(next.begin(), KeyDown(id, kStatus));
        for (SDL_Event n : next) SDL_PushEvent(&n);
        return;
      }
      lines = player.window().overlay_lines();
      pixels = player.window().ReadPixels(area);
      SDL_Event q = QuitKey(id);
      SDL_PushEvent(&q);
    });
    SDL_Event check = CheckEvent(0);
    SDL_PushEvent(&check);
    RunSetup setup = Span(2.0, 60.0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(player.Play(setup), 0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(area.width, 320);
    ASSERT_EQ(area.height, 240);
    for (const std::string& help : KeyHelpLines())
      EXPECT_NE(std::find(lines.begin(), lines.end(), help), lines.end()) << help;
    const int columns = OverlayColumns(320, 1);
    const int rows = 240 - 2 * kOverlayInset;
    const int height =
        OverlayLineHeight(static_cast<int>(WrapOverlayLines(lines, columns).size()), rows);
    std::vector<uint32_t> box;
    const Size size = DrawOverlayText(lines, 1, columns, box, nullptr, height);
    EXPECT_LE(kOverlayInset + size.height, area.height) << "the box goes past the picture";
    int missing = 0, glyphs = 0;
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        if (box[static_cast<size_t>(y) * size.width + x] != kOverlayText) continue;
        ++glyphs;
        const int wy = kOverlayInset + y, wx = kOverlayInset + x;
        missing += wy >= area.height || wx >= area.width ||
                   (pixels[static_cast<size_t>(wy) * area.width + wx] & 0xFFFFFF) != 0xFFFFFF;
      }
    EXPECT_GT(glyphs, 0);
    EXPECT_EQ(missing, 0) << "of " << glyphs << " text pixels";
  }
}

// Before a run from the start plays the title, the terminal and the black window say where the
// intro flashes and that h shows less of it, until a key; h there switches the reduced picture
// on. Not when the settings leave it out.
TEST_F(WindowTest, TheFlashWarningComesBeforeTheTitle) {
  for (const bool warn : {true, false}) {
    SCOPED_TRACE(warn ? "warned" : "not warned");
    WindowSettings o;
    o.scale = 1;
    o.flash_warning = warn;
    WindowPlayer player(o);
    const uint32_t id = player.window().id();
    std::vector<std::string> lines;
    int64_t shown = 0;
    player.SetEventObserver([&](const SDL_Event& e) {
      if (e.user.code != 0) return;
      lines = player.window().overlay_lines();
      shown = player.window().shown_frame();
      SDL_Event h = KeyDown(id, Key{SDLK_h, SDL_SCANCODE_H});
      SDL_PushEvent(&h);
    });
    SDL_Event check = CheckEvent(0);
    SDL_PushEvent(&check);
    RunSetup setup;
    setup.stop_at = SecondsToTicks(0.3);
    testing::internal::CaptureStderr();
    EXPECT_EQ(player.Play(setup), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    if (warn) {
      EXPECT_EQ(shown, -1) << "the title was on screen first";
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.front(), "Warning: this intro flashes");
      EXPECT_TRUE(HasLine(lines, "(warp)"));
      EXPECT_TRUE(HasLine(lines, "h: less flashing"));
      EXPECT_EQ(said.rfind("tatitati: warning: the intro flashes from ", 0), 0u) << said;
      EXPECT_NE(said.find("(warp); h (or --flashes reduce)"), std::string::npos) << said;
    } else {
      EXPECT_FALSE(HasLine(lines, "flashes"));
      EXPECT_EQ(said.find("warning"), std::string::npos) << said;
    }
  }
}

// As a user meets it: `tatitati` warns before the title, `--no-flash-warning` and the state
// file's "flash-warning off" do not (and the file keeps the line); a run from --from does not.
TEST_F(WindowTest, TheProgramWarnsOfTheFlashingUnlessToldNot) {
  const InFolder folder;
  const std::string env = "DISPLAY=" + display_->name() +
                          " SDL_VIDEODRIVER=x11 XDG_STATE_HOME=" + folder.path().string();
  const std::string warning = "tatitati: warning: the intro flashes from ";
  ProgramRun run = RunProgramWith(env, "--to 0.3");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out.rfind(warning, 0), 0u) << run.out;
  run = RunProgramWith(env, "--to 0.3 --no-flash-warning");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out.find("warning"), std::string::npos) << run.out;
  run = RunProgramWith(env, "--from 1 --to 1.3");
  EXPECT_EQ(run.out.find("warning"), std::string::npos) << run.out;

  const std::filesystem::path file = folder.path() / "tatitati" / "window";
  {
    std::ofstream state(file, std::ios::app);
    state << "flash-warning off\n";
  }
  run = RunProgramWith(env, "--to 0.3");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out.find("warning"), std::string::npos) << run.out;
  const std::vector<char> bytes = FileBytes(file);
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("\nflash-warning off\n"),
            std::string::npos);
}

SDL_Event MouseButton(uint32_t window, uint32_t type, int x, int y) {
  SDL_Event e = Click(window, 1);
  e.type = type;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event Drag(uint32_t window, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window;
  e.motion.state = SDL_BUTTON_LMASK;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// mpv's OSD bar: a move shows the seek bar over the picture (the frame on screen a white mark
// at its share of the run), gone a moment after; pausing shows it and it stays; a click on it
// moves there, and so does a drag along it, without the click's pause.
TEST_F(WindowTest, TheSeekBarShowsOnAMoveAndWhilePausedAndSeeks) {
  WindowSettings o;
  o.scale = 2;
  o.osd_bar = true;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  struct Seen {
    bool bar;
    int64_t shown;
    bool mark_white;
  };
  std::vector<Seen> seen;
  int64_t clicked = -1, dragged = -1;
  int asked = 0;
  player.SetEventObserver([&](const SDL_Event& e) {
    const int step = e.user.code;
    if (step == 2 && player.bar_shown() && ++asked < 1000) {
      SDL_Delay(10);  // playing: the bar goes after a moment
      SDL_Event again = CheckEvent(2);
      SDL_PushEvent(&again);
      return;
    }
    Window& w = player.window();
    const Rect bar = w.SeekBarPlace();
    bool white = false;
    if (w.seek_bar_shown()) {
      Size area;
      const std::vector<uint32_t> pixels = w.ReadPixels(area);
      const SeekBarLook look = SeekBarOf(player.run_map(), w.shown_frame(), {});
      const int x = bar.x + static_cast<int>(look.position * bar.w);
      white =
          (pixels[static_cast<size_t>(bar.y + bar.h / 2) * area.width + x] & 0xFFFFFF) == 0xFFFFFF;
    }
    seen.push_back({w.seek_bar_shown(), w.shown_frame(), white});
    auto x_at = [&](double share) { return bar.x + static_cast<int>(share * bar.w); };
    auto frame_at = [&](int x) {
      return SeekBarFrame(player.run_map(), (x - bar.x + 0.5) / bar.w);
    };
    const int y = bar.y + bar.h / 2;
    std::vector<SDL_Event> next;
    switch (step) {
      case 0:
        next = {KeyDown(id, kRight), CheckEvent(1)};
        break;
      case 1:
        next = {CheckEvent(2)};
        break;
      case 2:
        next = {SpaceKey(id), CheckEvent(3)};
        break;
      case 3:
        clicked = frame_at(x_at(0.25));
        next = {MouseButton(id, SDL_MOUSEBUTTONDOWN, x_at(0.25), y),
                MouseButton(id, SDL_MOUSEBUTTONUP, x_at(0.25), y), CheckEvent(4)};
        break;
      case 4:
        dragged = frame_at(x_at(0.75));
        next = {MouseButton(id, SDL_MOUSEBUTTONDOWN, x_at(0.5), y), Drag(id, x_at(0.6), y - 40),
                Drag(id, x_at(0.75), y), MouseButton(id, SDL_MOUSEBUTTONUP, x_at(0.75), y),
                CheckEvent(5)};
        break;
      default:
        next = {QuitKey(id)};
    }
    for (SDL_Event n : next) SDL_PushEvent(&n);
  });
  SDL_Event check = CheckEvent(0);
  SDL_PushEvent(&check);
  RunSetup setup = Span(2.0, 60.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(seen.size(), 6u) << said;
  EXPECT_FALSE(seen[0].bar);
  EXPECT_TRUE(seen[1].bar) << "no bar after a move";
  EXPECT_TRUE(seen[1].mark_white);
  EXPECT_FALSE(seen[2].bar) << "the bar stayed while playing";
  EXPECT_TRUE(seen[3].bar) << "no bar while paused";
  EXPECT_TRUE(seen[3].mark_white);
  EXPECT_EQ(seen[4].shown, clicked);
  EXPECT_TRUE(seen[4].bar);
  EXPECT_EQ(seen[5].shown, dragged);
}

// The inspector's panel never covers the pixel it explains, at --scale 1 and 5, wherever it is:
// a bright pixel pointed at in each part of the picture shows its own colour, the headless
// run's, not dimmed by the panel's box; the magnified view of the pixels about it has it in the
// middle.
TEST_F(WindowTest, TheInspectorsPanelLeavesThePointedPixelFree) {
  for (const int scale : {1, 5}) {
    SCOPED_TRACE(scale);
    WindowSettings o;
    o.scale = scale;
    WindowPlayer player(o);
    const uint32_t id = player.window().id();
    std::vector<std::string> wrong;
    std::vector<std::pair<int, int>> points;
    HeadlessFrame frame;
    int checked = 0, zoomed = 0;
    size_t next_point = 0;
    auto point_at = [&](int x, int y) {
      const int w = kScreenWidth * scale, h = 240 * scale;
      SDL_Event e{};
      e.type = SDL_MOUSEMOTION;
      e.motion.windowID = id;
      e.motion.x = (2 * x + 1) * w / (2 * kScreenWidth);
      e.motion.y = (y * h / kScreenHeight + (y + 1) * h / kScreenHeight) / 2;
      return e;
    };
    player.SetEventObserver([&](const SDL_Event& e) {
      if (e.user.code == 0) {
        // A bright pixel in each of nine parts of the picture above the palette strip.
        frame = FrameOfHeadlessRun(player.window().shown_frame());
        for (int py = 0; py < 3; ++py)
          for (int px = 0; px < 3; ++px) {
            for (int y = py * 60; y < py * 60 + 60; ++y) {
              int x = px * 106;
              for (; x < px * 106 + 106; ++x) {
                const Rgb c = ColourAt(frame, x, y);
                if (c.r + c.g + c.b > 300) break;
              }
              if (x < px * 106 + 106) {
                points.emplace_back(x, y);
                break;
              }
            }
          }
      }
      if (e.user.code == 1) {
        const auto [x, y] = points[next_point - 1];
        const SDL_Event at = point_at(x, y);
        Size area;
        const std::vector<uint32_t> pixels = player.window().ReadPixels(area);
        const Rgb got = Unpack(pixels[static_cast<size_t>(at.motion.y) * area.width + at.motion.x]);
        const Rgb want = ColourAt(frame, x, y);
        const Inspector* inspector = player.inspector();
        if (!inspector || inspector->Marks().pixel != y * kScreenWidth + x)
          wrong.push_back(fmt::format("{},{}: not pointed at", x, y));
        else if (got.r != want.r || got.g != want.g || got.b != want.b)
          wrong.push_back(fmt::format("{},{}: covered ({},{},{} for {},{},{})", x, y, got.r, got.g,
                                      got.b, want.r, want.g, want.b));
        // The magnified view, where there is room for it, has the pixel in its middle.
        if (const std::optional<Rect> zoom = player.window().ZoomPlace()) {
          ++zoomed;
          const int cell = (zoom->w - 4) / 9;
          const int zx =
              zoom->x + 2 + (x - std::clamp(x - 4, 0, kScreenWidth - 9)) * cell + cell / 2;
          const int zy =
              zoom->y + 2 + (y - std::clamp(y - 4, 0, kScreenHeight - 9)) * cell + cell / 2;
          const Rgb z = Unpack(pixels[static_cast<size_t>(zy) * area.width + zx]);
          if (z.r != want.r || z.g != want.g || z.b != want.b)
            wrong.push_back(fmt::format("{},{}: magnified as {},{},{}", x, y, z.r, z.g, z.b));
        }
        ++checked;
      }
      std::vector<SDL_Event> next;
      if (next_point < points.size()) {
        next = {point_at(points[next_point].first, points[next_point].second), CheckEvent(1)};
        ++next_point;
      } else {
        next = {QuitKey(id)};
      }
      for (SDL_Event n : next) SDL_PushEvent(&n);
    });
    for (SDL_Event n : {KeyDown(id, kPeriod), KeyDown(id, kInspect), CheckEvent(0)})
      SDL_PushEvent(&n);
    RunSetup setup = Span(kCubeLoop, 60.0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(player.Play(setup), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_GE(points.size(), 5u);
    EXPECT_EQ(checked, static_cast<int>(points.size()));
    EXPECT_GT(zoomed, 0) << "no magnified view";
    EXPECT_TRUE(wrong.empty()) << fmt::format("{}", fmt::join(wrong, "\n"));
  }
}

// Under openbox, as a user has it: f goes fullscreen; Esc leaves it (the window back where it
// was) and the run goes on; Esc then closes the help, then the inspector; q ends the run.
TEST(WindowKeysUnderWindowManager, EscLeavesFullscreenHelpAndInspectorBeforeItEnds) {
  if (!OnPath("Xvfb") || !OnPath("openbox")) GTEST_SKIP() << "needs Xvfb and openbox";
  const std::unique_ptr<VirtualDisplay> display = VirtualDisplay::Start();
  ASSERT_NE(display, nullptr) << "Xvfb did not start";
  const InFolder folder;
  const std::unique_ptr<WindowManager> wm = WindowManager::Start(display->name(), folder.path());
  ASSERT_NE(wm, nullptr) << "openbox did not start";
  const char* had = std::getenv("DISPLAY");
  const std::optional<std::string> before = had ? std::optional<std::string>(had) : std::nullopt;
  ::setenv("DISPLAY", display->name().c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);

  WindowSettings o;
  o.scale = 2;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  std::optional<Rect> placed;
  struct Seen {
    bool fullscreen;
    std::optional<Rect> place;
    bool help;
    bool inspector;
  };
  std::vector<Seen> seen;
  int asked = 0;
  player.SetEventObserver([&](const SDL_Event& e) {
    const int step = e.user.code;
    Window& w = player.window();
    // The window manager frames, moves and sizes the window some time after it is asked to:
    // each check waits (on events) for what it looks at to settle, up to 10 s.
    const bool framed = SDL_GetWindowFromID(id) != nullptr && w.Place() && w.shown_frame() >= 0;
    const bool settled = step == 0 ? framed : step == 2 ? SamePlace(w.Place(), placed) : true;
    if (!settled && ++asked < 1000) {
      SDL_Delay(10);
      SDL_Event again = CheckEvent(step);
      SDL_PushEvent(&again);
      return;
    }
    asked = 0;
    const bool help = std::find(w.overlay_lines().begin(), w.overlay_lines().end(),
                                KeyHelpLines().front()) != w.overlay_lines().end();
    seen.push_back({w.fullscreen(), w.Place(), help, player.inspector() != nullptr});
    std::vector<SDL_Event> next;
    switch (step) {
      case 0:
        placed = w.Place();
        next = {KeyDown(id, kF), CheckEvent(1)};
        break;
      case 1:
        next = {KeyDown(id, kF1), EscapeKey(id), CheckEvent(2)};
        break;
      case 2:
        next = {KeyDown(id, kInspect), EscapeKey(id), CheckEvent(3)};
        break;
      case 3:
        next = {EscapeKey(id), CheckEvent(4)};
        break;
      default:
        next = {KeyDown(id, kQ)};
        break;
    }
    for (SDL_Event n : next) SDL_PushEvent(&n);
  });
  SDL_Event check = CheckEvent(0);
  SDL_PushEvent(&check);
  RunSetup setup = Span(2.0, 60.0);
  testing::internal::CaptureStderr();
  const auto start = Clock::now();
  const int code = player.Play(setup);
  const double seconds = SecondsSince(start);
  const std::string said = testing::internal::GetCapturedStderr();
  if (before)
    ::setenv("DISPLAY", before->c_str(), 1);
  else
    ::unsetenv("DISPLAY");

  EXPECT_EQ(code, 0);
  EXPECT_LT(seconds, 58.0) << "q did not end the run";
  EXPECT_NE(said.find("stopped at"), std::string::npos) << said;
  ASSERT_EQ(seen.size(), 5u) << said;
  ASSERT_TRUE(placed);
  EXPECT_TRUE(seen[1].fullscreen);
  // Esc in fullscreen: a window again, where it was; the help it did not close yet.
  EXPECT_FALSE(seen[2].fullscreen);
  EXPECT_TRUE(SamePlace(seen[2].place, placed))
      << "at " << (seen[2].place ? seen[2].place->x : -1) << ","
      << (seen[2].place ? seen[2].place->y : -1) << ", was " << placed->x << "," << placed->y;
  EXPECT_TRUE(seen[2].help);
  // Then Esc closes the help (the inspector, opened after, stays) and then the inspector.
  EXPECT_FALSE(seen[3].help);
  EXPECT_TRUE(seen[3].inspector);
  EXPECT_FALSE(seen[4].inspector);
}

// A double-click switches fullscreen and neither pauses nor resumes; a click alone pauses once
// the time of a double-click has passed.
TEST_F(WindowTest, ADoubleClickSwitchesFullscreenWithoutAPause) {
  WindowSettings o;
  o.scale = 1;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  std::vector<std::string> titles;
  std::vector<bool> fullscreen;
  player.SetEventObserver([&](const SDL_Event& e) {
    const int step = e.user.code;
    if (step >= 2 && player.click_pending()) {
      SDL_Delay(10);  // a click waits for a second one
      SDL_Event again = CheckEvent(step);
      SDL_PushEvent(&again);
      return;
    }
    titles.push_back(SDL_GetWindowTitle(SDL_GetWindowFromID(id)));
    fullscreen.push_back(player.window().fullscreen());
    std::vector<SDL_Event> next;
    if (step == 0) next = {Click(id, 1), CheckEvent(1)};
    if (step == 1) next = {Click(id, 2), CheckEvent(2)};
    if (step == 2) next = {Click(id, 1), CheckEvent(3)};
    if (step == 3) next = {EscapeKey(id), EscapeKey(id)};  // out of fullscreen, then the end
    for (SDL_Event n : next) SDL_PushEvent(&n);
  });
  SDL_Event check = CheckEvent(0);
  SDL_PushEvent(&check);
  RunSetup setup = Span(2.0, 60.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(titles.size(), 4u) << said;
  EXPECT_EQ(titles[1].find("paused"), std::string::npos) << "the first click paused at once";
  EXPECT_TRUE(fullscreen[2]);
  EXPECT_EQ(titles[2].find("paused"), std::string::npos) << titles[2];
  EXPECT_NE(titles[3].find("paused"), std::string::npos) << titles[3];
  EXPECT_NE(said.find("stopped at"), std::string::npos) << said;
}

}  // namespace
}  // namespace tatitati
