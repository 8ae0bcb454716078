// The inspector in the window: its panel says what `--explain` says of the pixel under the mouse
// and of the palette strip's entry under it, on screen; its marks stay out of screenshots.

#include <sstream>

#include "host/window/overlay.h"
#include "window_test_support.h"

namespace tatitati {
namespace {

const Key kInspect{SDLK_k, SDL_SCANCODE_K};
const Key kDown{SDLK_DOWN, SDL_SCANCODE_DOWN};
const Key kS{SDLK_s, SDL_SCANCODE_S};

SDL_Event MouseAt(uint32_t window, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event ClickAt(uint32_t window, int x, int y) {
  SDL_Event e = Click(window, 1);
  e.button.x = x;
  e.button.y = y;
  return e;
}

void Push(std::initializer_list<SDL_Event> events) {
  for (SDL_Event e : events) SDL_PushEvent(&e);
}

// Text as lines, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What the user points at, in a 1600 x 1200 window (each VGA pixel 5 x 6): a pixel of the
// picture, or an entry of the palette strip along the picture's bottom (50 rows high).
struct Point {
  const char* what;
  std::optional<Key> key;  // pressed before pointing
  int x = 0;               // a pixel, or -1 for the strip
  int y = 0;
  int entry = 0;
};

// As a user checks it, for pixels and entries of several frames: the panel's lines begin with
// exactly what the built program's `--explain X,Y --from fN` (or `--explain palette`, its
// heading and the entry's line) prints for the frame on screen.
TEST_F(WindowTest, ThePanelSaysWhatExplainPrints) {
  WindowSettings o;
  o.scale = 5;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  const Point points[] = {
      {"title centre", std::nullopt, 160, 100},
      {"title corner", std::nullopt, 2, 1},
      {"palette entry 0", std::nullopt, -1, 0, 0},
      {"palette entry 200", std::nullopt, -1, 0, 200},
      {"the next scene's start", Key{SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN}, 160, 20},
      {"5 s on: a warp pixel", Key{SDLK_RIGHT, SDL_SCANCODE_RIGHT}, 160, 100},
      {"a frame on", Key{SDLK_PERIOD, SDL_SCANCODE_PERIOD}, 161, 101},
  };
  struct Seen {
    int64_t frame;
    std::vector<std::string> panel;
    bool inspecting;
    int unseen;  // of the panel's text pixels, those the window does not show white
  };
  std::vector<Seen> seen;
  player.SetEventObserver([&](const SDL_Event& e) {
    const std::vector<std::string>& panel = player.window().overlay_lines();
    Size area;
    const std::vector<uint32_t> pixels = player.window().ReadPixels(area);
    // The panel as the overlay draws it, 4 steps in from the picture's corner: at the top, or
    // at the bottom above the palette strip while the pointer is in the picture's upper half.
    const Point& p = points[e.user.code];
    const int step = OverlayStep(area.width);
    std::vector<uint32_t> box;
    const Size size = DrawOverlayText(panel, step, OverlayColumns(area.width, step), box);
    const int inset = kOverlayInset * step;
    const int top = p.x >= 0 && p.y < 100 ? area.height - 50 - inset - size.height : inset;
    int unseen = 0;
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x)
        unseen +=
            box[static_cast<size_t>(y) * size.width + x] == kOverlayText &&
            (pixels[static_cast<size_t>(top + y) * area.width + inset + x] & 0xFFFFFF) != 0xFFFFFF;
    seen.push_back({player.window().shown_frame(), panel, player.inspector() != nullptr, unseen});
  });
  Push({KeyDown(id, kInspect)});
  int step = 0;
  for (const Point& p : points) {
    if (p.key) Push({KeyDown(id, *p.key)});
    if (p.x >= 0)
      Push({MouseAt(id, p.x * 5 + 2, p.y * 6 + 3)});
    else
      Push({MouseAt(id, (p.entry * 1600 + 800) / 256, 1175)});
    Push({CheckEvent(step++)});
  }
  Push({QuitKey(id)});
  RunSetup setup = Span(kHold, 60.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), 0);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(seen.size(), std::size(points));

  for (size_t i = 0; i < seen.size(); ++i) {
    const Point& p = points[i];
    SCOPED_TRACE(p.what);
    EXPECT_TRUE(seen[i].inspecting);
    EXPECT_EQ(seen[i].unseen, 0) << "the panel is not on screen as its text";
    if (i > 0 && p.key) {
      EXPECT_NE(seen[i].frame, seen[i - 1].frame);
    }
    const std::string where = p.x >= 0 ? fmt::format("{},{}", p.x, p.y) : "palette";
    const ProgramRun run =
        RunProgramWith("", fmt::format("--explain {} --from f{}", where, seen[i].frame));
    ASSERT_EQ(run.exit_code, 0) << run.out;
    std::vector<std::string> want = Lines(run.out);
    if (p.x < 0) want = {want.at(0), want.at(1 + static_cast<size_t>(p.entry))};
    ASSERT_GE(seen[i].panel.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(seen[i].panel.begin(),
                                       seen[i].panel.begin() + static_cast<ptrdiff_t>(want.size())),
              want);
  }
}

// The inspector's marks (the outline, the strip, the panel, a call's pixels lit) are drawn by
// the window, over the picture: a screenshot with them on screen is the same file as one taken
// before the inspector opened. Choosing a call lights up pixels on screen.
TEST_F(WindowTest, AScreenshotWithTheInspectorOnIsTheOneWithout) {
  const InFolder folder;
  WindowSettings o;
  o.scale = 5;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  std::vector<std::vector<uint32_t>> drawn;
  std::vector<size_t> lit;
  player.SetEventObserver([&](const SDL_Event&) {
    Size area;
    drawn.push_back(player.window().ReadPixels(area));
    const Inspector* inspector = player.inspector();
    lit.push_back(inspector ? inspector->Marks().lit.size() : 0);
  });
  // Paused by a step in the greets scene's cube loop, whose frames each write pixels; then the
  // frame's first calls chosen one after another (the first may be the wait for the retrace).
  Push({KeyDown(id, Key{SDLK_PERIOD, SDL_SCANCODE_PERIOD}), CheckEvent(0), KeyDown(id, kS),
        KeyDown(id, kInspect), MouseAt(id, 800, 300)});
  for (int i = 1; i <= 3; ++i) Push({KeyDown(id, kDown), CheckEvent(i)});
  Push({KeyDown(id, kS), QuitKey(id)});
  RunSetup setup = Span(kCubeLoop, 60.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(drawn.size(), 4u) << said;
  EXPECT_GT(*std::max_element(lit.begin(), lit.end()), 0u) << "no call lights a pixel";
  int differ = 0;
  for (size_t i = 0; i < drawn[0].size(); ++i) differ += drawn[0][i] != drawn[3][i];
  EXPECT_GT(differ, 0) << "the inspector drew nothing";
  const std::vector<char> before = FileBytes(folder.path() / "tatitati-0001.png");
  const std::vector<char> after = FileBytes(folder.path() / "tatitati-0002.png");
  ASSERT_FALSE(before.empty()) << said;
  EXPECT_TRUE(before == after) << said;
}

// A click on the picture pins the panel to its pixel; a click on one of the frame's calls listed
// in the panel then chooses it: the panel marks it, and it is the trace line the listing names.
TEST_F(WindowTest, AClickOnAListedCallChoosesIt) {
  WindowSettings o;
  o.scale = 5;
  WindowPlayer player(o);
  const uint32_t id = player.window().id();
  std::string listed;  // the line clicked
  std::string marked;  // the panel's line for it after the click
  std::optional<uint32_t> chosen;
  player.SetEventObserver([&](const SDL_Event& e) {
    const std::vector<std::string> panel = player.window().overlay_lines();
    if (e.user.code == 1) {
      chosen = player.inspector() ? player.inspector()->chosen() : std::nullopt;
      for (const std::string& line : panel)
        if (line.rfind("> ", 0) == 0) marked = line.substr(2);
      return;
    }
    // Where the panel's third listed call is drawn: at the bottom (the pointer is in the
    // picture's upper half), above the palette strip, each row of text 10 steps below the last.
    size_t k = 0;
    int seen_calls = 0;
    for (; k < panel.size() && seen_calls < 3; ++k) seen_calls += panel[k].rfind("  line ", 0) == 0;
    ASSERT_EQ(seen_calls, 3);
    --k;
    listed = panel[k].substr(2);
    Size area;
    player.window().ReadPixels(area);
    const int step = OverlayStep(area.width);
    std::vector<uint32_t> box;
    std::vector<int> sources;
    const Size size = DrawOverlayText(panel, step, OverlayColumns(area.width, step), box, &sources);
    const int row =
        static_cast<int>(std::find(sources.begin(), sources.end(), k) - sources.begin());
    const int inset = kOverlayInset * step;
    const int top = area.height - 50 - inset - size.height;
    SDL_Event click =
        ClickAt(id, inset + 40, top + (kOverlayMargin + row * kOverlayLineHeight + 4) * step);
    Push({MouseAt(id, click.button.x, click.button.y), click, CheckEvent(1), QuitKey(id)});
  });
  // A click on the picture pins the panel: the pointer then goes to it, over the lower half.
  Push({KeyDown(id, Key{SDLK_PERIOD, SDL_SCANCODE_PERIOD}), KeyDown(id, kInspect),
        MouseAt(id, 800, 300), ClickAt(id, 800, 300), CheckEvent(0)});
  RunSetup setup = Span(kCubeLoop, 60.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.Play(setup), 0);
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(marked, listed);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(listed.rfind(fmt::format("line {},", *chosen), 0), 0u) << listed;
}

}  // namespace
}  // namespace tatitati
