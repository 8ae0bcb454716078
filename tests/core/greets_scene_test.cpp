#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cube_test_support.h"
#include "intro/asset_block.h"
#include "machine/font.h"
#include "test_support.h"

namespace tatitati {
namespace {

using testing::Instant;
using testing::Lines;
using testing::MakeMachine;
using testing::Op;
using testing::StringOutput;

constexpr int kFrames = 2000;

// The rectangle the scene wipes after every retrace; the cube turns inside it.
constexpr int kWipeLeft = 222, kWipeRight = 266, kWipeTop = 118, kWipeBottom = 163;

// The cube's edges, from corner to corner, in the order they are drawn.
constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {6, 7}, {4, 5}, {0, 4}, {6, 2},
                               {6, 5}, {4, 7}, {0, 3}, {5, 1}, {3, 7}, {2, 1}};

bool InWipe(int x, int y) {
  return x >= kWipeLeft && x <= kWipeRight && y >= kWipeTop && y <= kWipeBottom;
}

// --- trace lines ----------------------------------------------------------------------------

// A trace line without its time: what was called, with which arguments.
std::string Untimed(const std::string& line) {
  return line.substr(line.find("\"op\""));
}

int64_t IntField(const std::string& line, std::string_view key) {
  std::string tag = "\"";
  tag.append(key).append("\":");
  const auto at = line.find(tag);
  EXPECT_NE(at, std::string::npos) << key << " in " << line;
  return at == std::string::npos ? -1 : std::stoll(line.substr(at + tag.size()));
}

std::string DrawLineCall(int x1, int y1, int x2, int y2, int colour) {
  return "\"op\":\"DrawLine\",\"x1\":" + std::to_string(x1) + ",\"y1\":" + std::to_string(y1) +
         ",\"x2\":" + std::to_string(x2) + ",\"y2\":" + std::to_string(y2) +
         ",\"colour\":" + std::to_string(colour) + ",\"segment\":\"video\"}";
}
std::string WriteTextCall(std::string_view utf8, int row, int column) {
  return "\"op\":\"WriteText\",\"text\":\"" + std::string(utf8) +
         "\",\"row\":" + std::to_string(row) + ",\"column\":" + std::to_string(column) + "}";
}
std::string EndLineCall(int row, int column) {
  return "\"op\":\"EndLine\",\"row\":" + std::to_string(row) +
         ",\"column\":" + std::to_string(column) + "}";
}
std::string MoveBytesCall(std::string_view from, std::string_view to, int count) {
  return "\"op\":\"MoveBytes\",\"from\":\"" + std::string(from) + "\",\"to\":\"" + std::string(to) +
         "\",\"count\":" + std::to_string(count) + "}";
}

// --- one run of the scene -------------------------------------------------------------------

// What the monitor showed at one retrace of the cube loop.
struct Shown {
  std::vector<uint8_t> window;  // the wiped rectangle, row by row
  int cube_pixels_outside = 0;  // pixels of the cube's colour outside the rectangle
  int picture_changes = 0;      // pixels right of the divider, outside the rectangle, that differ
                                // from the first frame
};

struct SceneRun {
  std::vector<std::string> calls;
  std::vector<Shown> shown;                          // retraces 0 .. kFrames - 1
  std::map<int64_t, std::vector<uint8_t>> segments;  // the video segment at chosen retraces
  std::unique_ptr<Machine> pc;
  bool stopped = false;
};

// Keeps a compact record of every frame of the cube loop and the whole video segment at a few.
class Monitor final : public FrameSink {
 public:
  Monitor(const Machine& pc, SceneRun& run) : pc_(pc), run_(run) {}

  void ShowFrame(const Frame& frame) override {
    if (frame.number == 0 || frame.number == 300 || frame.number == 301 ||
        frame.number == kFrames - 1) {
      const uint8_t* segment = pc_.Memory(Segment::Video);
      run_.segments[frame.number].assign(segment, segment + kSegmentBytes);
    }
    if (frame.number >= kFrames) return;
    const uint8_t* first = run_.segments.count(0) ? run_.segments[0].data() : frame.indices;
    Shown shown;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const int at = y * kScreenWidth + x;
        if (InWipe(x, y)) {
          shown.window.push_back(frame.indices[at]);
          continue;
        }
        if (frame.indices[at] == 255) ++shown.cube_pixels_outside;
        if (x > 140 && frame.indices[at] != first[at]) ++shown.picture_changes;
      }
    }
    run_.shown.push_back(std::move(shown));
  }

 private:
  const Machine& pc_;
  SceneRun& run_;
};

// Plays the scene on a fresh PC right after the mode set that precedes it, as the intro does.
SceneRun RunScene(const Profile& profile, Ticks stop_at = std::numeric_limits<Ticks>::max()) {
  SceneRun run;
  run.pc = MakeMachine(profile);
  StringOutput out;
  Trace trace(out);
  Monitor monitor(*run.pc, run);
  run.pc->SetTrace(&trace);
  run.pc->SetFrameSink(&monitor);
  run.pc->StopAt(stop_at);
  Demo demo(*run.pc);
  try {
    demo.SetVideoMode(0x13);
    demo.GreetsScene();
  } catch (const RunStopped&) {
    run.stopped = true;
  }
  run.pc->SetFrameSink(nullptr);
  run.pc->SetTrace(nullptr);
  trace.Flush();
  run.calls = Lines(out.text);
  return run;
}

const SceneRun& DefaultRun() {
  static const SceneRun run = RunScene(DefaultProfile());
  return run;
}

// Indices into the calls: the divider, and each frame's WaitRetrace.
struct Landmarks {
  std::size_t divider = 0;
  std::vector<std::size_t> waits;
};

Landmarks FindLandmarks(const std::vector<std::string>& calls) {
  Landmarks marks;
  const std::string divider = DrawLineCall(140, 0, 140, 198, 250);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (Untimed(calls[i]) == divider) marks.divider = i;
    if (Op(calls[i]) == "WaitRetrace") marks.waits.push_back(i);
  }
  return marks;
}

// --- screens ----------------------------------------------------------------------------------

using Screen = std::vector<uint8_t>;

// Draws a text into a screen image as the console does: each cell's glyph in the text colour on
// 0.
void Print(Screen& screen, int row, int column, const Text& text) {
  for (std::size_t i = 0; i < text.size(); ++i, ++column) {
    const Glyph& glyph = FontGlyph(text.data()[i]);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        screen[(row * 8 + y) * kScreenWidth + column * 8 + x] =
            (glyph[y] & (0x80 >> x)) ? kTextColour : 0;
  }
}

// Compares columns [left, right] of two screen images; reports the first difference.
::testing::AssertionResult SameColumns(const uint8_t* actual, const Screen& expected, int left,
                                       int right) {
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = left; x <= right; ++x)
      if (actual[y * kScreenWidth + x] != expected[y * kScreenWidth + x])
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << int{actual[y * kScreenWidth + x]}
               << ", expected " << int{expected[y * kScreenWidth + x]};
  return ::testing::AssertionSuccess();
}

// The greetings as they stand from frame 800 on.
Screen Greetings() {
  Screen screen(kScreenBytes, 0);
  Print(screen, 4, 0, " VORTAMI GREETS:");
  Print(screen, 6, 5, "VELTOR");
  Print(screen, 8, 5, "KASUNI");
  Print(screen, 10, 5, "TIPARO");
  Print(screen, 12, 5, "HUMELI");
  Print(screen, 14, 0, "   JOO KETÄÄN");
  Print(screen, 15, 0, " ENNENKÄÄN OLLA");
  Print(screen, 16, 0, "    TUNNETTU.");
  return screen;
}

// --- tests ------------------------------------------------------------------------------------

TEST(GreetsScene, SetUpCopiesThePictureLoadsThePaletteAndDrawsTheDivider) {
  const SceneRun& run = DefaultRun();
  const Landmarks marks = FindLandmarks(run.calls);
  std::vector<std::string> expected = {"\"op\":\"SetVideoMode\",\"mode\":19}"};
  for (int r = 0; r <= 200; ++r)
    expected.push_back(MoveBytesCall("asset:" + std::to_string(36264 + 130 * r),
                                     "video:" + std::to_string(320 * r + 180), 130));
  expected.push_back("\"op\":\"SetPaletteBlock\",\"palette\":\"asset:62394\"}");
  expected.push_back(DrawLineCall(140, 0, 140, 198, 250));
  for (int row = 0; row < 4; ++row) expected.push_back(EndLineCall(row, 0));
  ASSERT_GE(run.calls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(Untimed(run.calls[i]), expected[i]) << "call " << i;
  EXPECT_EQ(marks.divider, 203u);

  // The first frame shows the set-up with frame 0's cube on top, inside the wipe rectangle.
  ASSERT_TRUE(run.segments.count(0));
  const uint8_t* video = run.segments.at(0).data();
  const uint8_t* picture = run.pc->Memory(AssetBlock) + GreetsPicture.offset;
  Screen expected_screen(kScreenBytes, 0);
  for (int y = 0; y < 200; ++y) {
    std::memcpy(&expected_screen[y * kScreenWidth + 180], picture + y * 130, 130);
    if (y <= 198) expected_screen[y * kScreenWidth + 140] = 250;
  }
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = kWipeLeft; x <= kWipeRight; ++x)
      if (InWipe(x, y) && video[y * kScreenWidth + x] == 255)
        expected_screen[y * kScreenWidth + x] = 255;
  EXPECT_TRUE(SameColumns(video, expected_screen, 0, kScreenWidth - 1));
  EXPECT_EQ(0, std::memcmp(video + 64180, picture + 200 * 130, 130)) << "row 200 off screen";
}

// The first two frames' corners, joined by the twelve edges in their order and direction.
TEST(GreetsScene, FirstFramesJoinTheirCornersInEdgeOrder) {
  const SceneRun& run = DefaultRun();
  const Landmarks marks = FindLandmarks(run.calls);
  struct Point {
    int x, y;
  };
  const Point corners[2][8] = {
      {{235, 132},
       {251, 132},
       {255, 152},
       {234, 149},
       {235, 132},
       {253, 130},
       {252, 149},
       {235, 148}},
      {{234, 130},
       {254, 131},
       {251, 149},
       {233, 150},
       {236, 132},
       {254, 130},
       {250, 148},
       {234, 148}},
  };
  // Frame 0's edges are the first lines after the divider and the four line ends.
  ASSERT_EQ(marks.waits.front(), marks.divider + 5 + 12);
  for (int frame = 0; frame < 2; ++frame) {
    for (int e = 0; e < 12; ++e) {
      const Point from = corners[frame][kEdges[e][0]], to = corners[frame][kEdges[e][1]];
      EXPECT_EQ(Untimed(run.calls[marks.waits[frame] - 12 + e]),
                DrawLineCall(from.x, from.y, to.x, to.y, 255))
          << "frame " << frame << " edge " << e + 1;
    }
  }
}

// Every frame turns the cube by its own angles (1, 2 and 3 degrees more each frame) and gives
// each corner its own scale of 150..244 from the run's generator. Checked against the turn and
// projection done plainly in double precision, leaving out the few corners within a hair of a
// rounding tie; the corners are read back from the ends of the edges.
TEST(GreetsScene, EveryFramesCornersFollowTheTurnAndTheirOwnScales) {
  const SceneRun& run = DefaultRun();
  const Landmarks marks = FindLandmarks(run.calls);
  ASSERT_EQ(marks.waits.size(), static_cast<std::size_t>(kFrames));
  uint32_t seed = 0;
  int near_ties = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    int sx[8], sy[8];
    bool seen[8] = {};
    for (int e = 0; e < 12; ++e) {
      const std::string& edge = run.calls[marks.waits[frame] - 12 + e];
      for (int end = 0; end < 2; ++end) {
        const int corner = kEdges[e][end];
        const int x = static_cast<int>(IntField(edge, end == 0 ? "x1" : "x2"));
        const int y = static_cast<int>(IntField(edge, end == 0 ? "y1" : "y2"));
        if (seen[corner]) {
          ASSERT_EQ(x, sx[corner]) << "frame " << frame << " corner " << corner;
          ASSERT_EQ(y, sy[corner]) << "frame " << frame << " corner " << corner;
        }
        seen[corner] = true;
        sx[corner] = x;
        sy[corner] = y;
      }
    }
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(sx[i] >= 222 && sx[i] <= 264 && sy[i] >= 119 && sy[i] <= 161)
          << "frame " << frame << " corner " << i << ": " << sx[i] << ", " << sy[i];
      seed = seed * 134775813u + 1;
      const int scale = 150 + static_cast<int>((uint64_t{seed} * 95) >> 32);
      const auto [qx, qy] = cube_test::ReferenceProjection(i, frame % 360, (2 * frame) % 360,
                                                           (3 * frame) % 360, scale);
      auto near_tie = [](double q) { return std::abs(q - std::floor(q) - 0.5) < 1e-6; };
      if (near_tie(qx) || near_tie(qy)) {
        ++near_ties;
        continue;
      }
      EXPECT_EQ(sx[i], 243 + std::lround(qx)) << "frame " << frame << " corner " << i;
      EXPECT_EQ(sy[i], 140 + std::lround(qy)) << "frame " << frame << " corner " << i;
    }
  }
  EXPECT_LT(near_ties, 20);
}

// Each frame: twelve edges, the retrace, the 46 wipe lines, then that frame's texts, if any.
TEST(GreetsScene, EveryFrameDrawsWaitsWipesAndWritesInOrder) {
  const SceneRun& run = DefaultRun();
  const Landmarks marks = FindLandmarks(run.calls);
  ASSERT_EQ(marks.waits.size(), static_cast<std::size_t>(kFrames));
  const std::map<int, std::vector<std::string>> texts = {
      {300, {WriteTextCall(" VORTAMI GREETS:", 4, 0), EndLineCall(4, 16)}},
      {400,
       {EndLineCall(5, 0), WriteTextCall("     ", 6, 0), WriteTextCall("VELTOR", 6, 5),
        EndLineCall(6, 11)}},
      {500,
       {EndLineCall(7, 0), WriteTextCall("     ", 8, 0), WriteTextCall("KASUNI", 8, 5),
        EndLineCall(8, 11)}},
      {600,
       {EndLineCall(9, 0), WriteTextCall("     ", 10, 0), WriteTextCall("TIPARO", 10, 5),
        EndLineCall(10, 11)}},
      {700,
       {EndLineCall(11, 0), WriteTextCall("     ", 12, 0), WriteTextCall("HUMELI", 12, 5),
        EndLineCall(12, 11)}},
      {800,
       {EndLineCall(13, 0), WriteTextCall("   JOO KETÄÄN", 14, 0), EndLineCall(14, 13),
        WriteTextCall(" ENNENKÄÄN OLLA", 15, 0), EndLineCall(15, 15),
        WriteTextCall("    TUNNETTU.", 16, 0), EndLineCall(16, 13), EndLineCall(17, 0)}},
  };
  std::size_t at = marks.divider + 5;
  for (int frame = 0; frame < kFrames; ++frame) {
    for (int e = 0; e < 12; ++e, ++at) {
      ASSERT_EQ(Op(run.calls[at]), "DrawLine") << "frame " << frame << " edge " << e + 1;
      ASSERT_EQ(IntField(run.calls[at], "colour"), 255) << "frame " << frame;
    }
    ASSERT_EQ(at, marks.waits[frame]) << "frame " << frame;
    ++at;
    for (int y = kWipeTop; y <= kWipeBottom; ++y, ++at) {
      ASSERT_EQ(Untimed(run.calls[at]), DrawLineCall(kWipeLeft, y, kWipeRight, y, 0))
          << "frame " << frame;
    }
    if (auto it = texts.find(frame); it != texts.end()) {
      for (const std::string& call : it->second)
        ASSERT_EQ(Untimed(run.calls[at++]), call) << "frame " << frame;
    }
  }
  for (int step = 0; step <= 30; ++step, ++at) {
    ASSERT_EQ(Untimed(run.calls[at]),
              MoveBytesCall("video:" + std::to_string(step * 320), "video:0", 64000 - step * 320));
  }
  EXPECT_EQ(Untimed(run.calls[at]), "\"op\":\"SetVideoMode\",\"mode\":19}");
}

// At every retrace of the loop the window holds the wiped background (the picture before the
// first wipe) with exactly that frame's twelve edges on it, and the cube's colour occurs
// nowhere else.
TEST(GreetsScene, EachRetraceShowsOnlyItsOwnFramesCubeInsideTheWindow) {
  const SceneRun& run = DefaultRun();
  const Landmarks marks = FindLandmarks(run.calls);
  ASSERT_EQ(run.shown.size(), static_cast<std::size_t>(kFrames));
  ASSERT_EQ(marks.waits.size(), static_cast<std::size_t>(kFrames));
  auto scratch = MakeMachine(Instant());
  Pc lines(*scratch);
  uint8_t* canvas = scratch->Memory(VideoMemory);
  const uint8_t* picture = run.pc->Memory(AssetBlock) + GreetsPicture.offset;
  for (int frame = 0; frame < kFrames; ++frame) {
    std::memset(canvas, 0, kScreenBytes);
    if (frame == 0)
      for (int y = 0; y < 200; ++y) std::memcpy(canvas + y * 320 + 180, picture + y * 130, 130);
    for (std::size_t i = marks.waits[frame] - 12; i < marks.waits[frame]; ++i) {
      const std::string& edge = run.calls[i];
      lines.DrawLine(static_cast<uint16_t>(IntField(edge, "x1")),
                     static_cast<uint16_t>(IntField(edge, "y1")),
                     static_cast<uint16_t>(IntField(edge, "x2")),
                     static_cast<uint16_t>(IntField(edge, "y2")), 255, VideoMemory);
    }
    std::vector<uint8_t> expected;
    for (int y = kWipeTop; y <= kWipeBottom; ++y)
      for (int x = kWipeLeft; x <= kWipeRight; ++x) expected.push_back(canvas[y * 320 + x]);
    const Shown& shown = run.shown[frame];
    ASSERT_EQ(shown.window, expected) << "frame " << frame;
    ASSERT_EQ(shown.cube_pixels_outside, 0) << "frame " << frame;
    ASSERT_EQ(shown.picture_changes, 0) << "frame " << frame;
  }
}

TEST(GreetsScene, GreetingsStandOnTheirRowsFromTheirFrames) {
  const SceneRun& run = DefaultRun();
  for (int64_t retrace : {300, 301, kFrames - 1}) ASSERT_TRUE(run.segments.count(retrace));
  // Retrace k shows the screen after frame k - 1's texts.
  const Screen blank(kScreenBytes, 0);
  EXPECT_TRUE(SameColumns(run.segments.at(300).data(), blank, 0, 139)) << "frame 299";
  Screen heading(kScreenBytes, 0);
  Print(heading, 4, 0, " VORTAMI GREETS:");
  EXPECT_TRUE(SameColumns(run.segments.at(301).data(), heading, 0, 139)) << "frame 300";
  EXPECT_TRUE(SameColumns(run.segments.at(kFrames - 1).data(), Greetings(), 0, 139))
      << "after the loop";
}

// Frame k waits for retrace k and no other: the loop takes 2000 retrace periods, every frame's
// work done well inside its period.
TEST(GreetsScene, CubeLoopKeepsPaceWithTheRetraceOnTheDefaultPc) {
  const SceneRun& run = DefaultRun();
  const Landmarks marks = FindLandmarks(run.calls);
  ASSERT_EQ(marks.waits.size(), static_cast<std::size_t>(kFrames));
  for (int frame = 0; frame < kFrames; ++frame) {
    const Ticks retrace_end = RetraceStart(frame) + (kRetraceEnd - kRetraceStart);
    const Ticks returned = FromMicroseconds(IntField(run.calls[marks.waits[frame]], "t"));
    ASSERT_GE(returned, retrace_end - kTicksPerMicrosecond) << "frame " << frame;
    ASSERT_LE(returned, retrace_end + 2 * kTicksPerMicrosecond) << "frame " << frame;
  }
}

// On a PC too slow for one frame per retrace (the 386SX's cube arithmetic alone outlasts a
// retrace period) the scene shows the same frames, only fewer of them per second: its calls and
// every frame's screen are the same, just later.
TEST(GreetsScene, SlowPcShowsTheSameFramesAtUnderOneFramePerRetrace) {
  const SceneRun slow = RunScene(*FindProfile("386sx-16"));
  const SceneRun& fast = DefaultRun();
  ASSERT_EQ(slow.calls.size(), fast.calls.size());
  for (std::size_t i = 0; i < slow.calls.size(); ++i)
    ASSERT_EQ(Untimed(slow.calls[i]), Untimed(fast.calls[i])) << "call " << i;
  const Landmarks marks = FindLandmarks(slow.calls);
  ASSERT_EQ(marks.waits.size(), static_cast<std::size_t>(kFrames));
  // No frame's work fits between two retraces: every frame misses at least one.
  for (int frame = 1; frame < kFrames; ++frame) {
    const Ticks gap = FromMicroseconds(IntField(slow.calls[marks.waits[frame]], "t")) -
                      FromMicroseconds(IntField(slow.calls[marks.waits[frame - 1]], "t"));
    ASSERT_GT(gap, kFramePeriod + kTicksPerMicrosecond) << "frame " << frame;
  }
}

// The scroll-out lifts the screen by 0, 1, ..., 30 rows; the last rows it brings up are the
// blank bottom row, so the screen ends all 0.
TEST(GreetsScene, ScrollOutLeavesTheScreenBlack) {
  const SceneRun& run = DefaultRun();
  const Landmarks marks = FindLandmarks(run.calls);
  // The last step's copy is done when its time is charged: stop the clock just inside it.
  std::size_t last_step = marks.waits.back();
  while (Op(run.calls[last_step + 1]) != "SetVideoMode") ++last_step;
  ASSERT_EQ(Untimed(run.calls[last_step]), MoveBytesCall("video:9600", "video:0", 54400));
  const SceneRun stopped =
      RunScene(DefaultProfile(), FromMicroseconds(IntField(run.calls[last_step], "t")) - 1);
  ASSERT_TRUE(stopped.stopped);
  ASSERT_EQ(Untimed(stopped.calls.back()), MoveBytesCall("video:9280", "video:0", 54720));
  const uint8_t* loop_end = run.segments.at(kFrames - 1).data();
  const uint8_t* video = stopped.pc->Memory(VideoMemory);
  for (int y = 0; y < kScreenHeight; ++y)
    ASSERT_EQ(0, std::memcmp(video + y * kScreenWidth, loop_end + 199 * kScreenWidth, kScreenWidth))
        << "row " << y;
  for (int i = 0; i < kScreenBytes; ++i) ASSERT_EQ(video[i], 0) << "pixel " << i;
}

TEST(GreetsScene, ClosingTextsHoldOneSecondThenFour) {
  const SceneRun& run = DefaultRun();
  const std::vector<std::string> expected = {
      "\"op\":\"SetVideoMode\",\"mode\":19}",
      EndLineCall(0, 0),
      EndLineCall(1, 0),
      EndLineCall(2, 0),
      EndLineCall(3, 0),
      WriteTextCall("         TÄDIT LÄKS. NIIN MEKIN.", 4, 0),
      EndLineCall(4, 32),
      WriteTextCall("         PIDÄS KIVAA, SYÖ LIHAA.", 5, 0),
      EndLineCall(5, 32),
      EndLineCall(6, 0),
      WriteTextCall("            - VORTAMI 1997 -  ", 7, 0),
      EndLineCall(7, 30),
      WriteTextCall("            AIKAAMME  EDELLÄ   ", 8, 0),
      EndLineCall(8, 31),
      EndLineCall(9, 0),
      EndLineCall(10, 0),
      EndLineCall(11, 0),
      "\"op\":\"DelayMs\",\"ms\":1000}",
      WriteTextCall("      JA TERKKUI MEIÄN TOF-INTROLLE ", 12, 0),
      EndLineCall(12, 36),
      "\"op\":\"DelayMs\",\"ms\":4000}",
  };
  ASSERT_GE(run.calls.size(), expected.size());
  const std::size_t first = run.calls.size() - expected.size();
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(Untimed(run.calls[first + i]), expected[i]) << "closing call " << i;
  auto t = [&](std::size_t i) { return IntField(run.calls[first + i], "t"); };
  EXPECT_EQ(t(17) - t(16), 1'000'000);
  EXPECT_EQ(t(20) - t(19), 4'000'000);

  Screen closing(kScreenBytes, 0);
  Print(closing, 4, 0, "         TÄDIT LÄKS. NIIN MEKIN.");
  Print(closing, 5, 0, "         PIDÄS KIVAA, SYÖ LIHAA.");
  Print(closing, 7, 0, "            - VORTAMI 1997 -  ");
  Print(closing, 8, 0, "            AIKAAMME  EDELLÄ   ");
  Print(closing, 12, 0, "      JA TERKKUI MEIÄN TOF-INTROLLE ");
  EXPECT_TRUE(SameColumns(run.pc->Memory(VideoMemory), closing, 0, kScreenWidth - 1));
  EXPECT_EQ(0, std::memcmp(run.pc->palette(), DefaultPalette().data(), kPaletteBytes));
  EXPECT_EQ(run.pc->cursor_row(), 13);
  EXPECT_EQ(run.pc->cursor_column(), 0);
}

}  // namespace
}  // namespace tatitati
