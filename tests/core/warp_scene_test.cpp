#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cube_test_support.h"
#include "intro/asset_block.h"
#include "intro/warp_frame.h"
#include "test_support.h"

namespace tatitati {
namespace {

using cube_test::Mpfr;
using testing::Lines;
using testing::MakeMachine;
using testing::StringOutput;

constexpr int kSamplesPerFrame = 160 * 100;

// A PC on which only the warp's samples take time, one tick each: frame n ends at exactly
// n * 16,000 ticks after the scene starts, so a stop at that time shows the screen after n frames.
const Profile& SampleClock() {
  static const Profile profile = [] {
    Profile p = testing::Instant();
    p.name = "sample-clock";
    p.cost[static_cast<std::size_t>(Work::WarpSample)] = 1;
    return p;
  }();
  return profile;
}

// A warp scene run on a fresh graphics screen, stopped after `frames` frames (0: before the
// first sample; 300: run to its end).
struct WarpRun {
  std::unique_ptr<Machine> pc;
  std::unique_ptr<Demo> demo;

  const uint8_t* screen() const { return pc->Memory(VideoMemory); }
  const uint8_t* image() const { return pc->Memory(WarpBuffer); }
  std::vector<uint8_t> Screen() const { return {screen(), screen() + kScreenBytes}; }
};

WarpRun RunWarp(int frames) {
  WarpRun run{MakeMachine(SampleClock()), nullptr};
  run.demo = std::make_unique<Demo>(*run.pc);
  run.demo->SetVideoMode(0x13);
  if (frames < 300) run.pc->StopAt(Ticks{frames} * kSamplesPerFrame);
  try {
    run.demo->WarpScene();
  } catch (const RunStopped&) {
  }
  return run;
}

// The sampling straight from its definition: floor division written without shifts, sums in
// plain int, and s reduced modulo 65,536 at the end.
int FloorDiv256(int n) {
  return n >= 0 ? n / 256 : -((-n + 255) / 256);
}

uint16_t ReferenceOffset(const WaveTable& sine, const WaveTable& cosine, int p, bool a_is_y, int x,
                         int y) {
  const int a = a_is_y ? y : x;
  const int u = FloorDiv256(cosine[p] * (3 * x - 159)) + FloorDiv256(sine[a] * (2 * y - 99)) + 159;
  const int v = FloorDiv256(sine[p] * (2 * x - 159)) - FloorDiv256(cosine[a] * (2 * y - 99)) + 99;
  return static_cast<uint16_t>(((v * 320 + u) % 65536 + 65536) % 65536);
}

void ReferenceFrame(const WaveTable& sine, const WaveTable& cosine, int p, bool a_is_y,
                    const uint8_t* image, uint8_t* screen) {
  for (int y = 0; y <= 99; ++y) {
    for (int x = 0; x <= 159; ++x) {
      const uint16_t s = ReferenceOffset(sine, cosine, p, a_is_y, x, y);
      if (s > 64000) continue;
      screen[640 * y + 2 * x] = image[s];
      screen[640 * y + 2 * x + 1] = image[s + 1];
    }
  }
}

void DrawFrame(const WarpFrame& frame, const uint8_t* image, uint8_t* screen) {
  for (uint16_t y = 0; y <= 99; ++y) frame.DrawRow(y, image, screen);
}

// 65,536 bytes in which nearby offsets hold different values, so a pixel pair tells where it
// was read from.
std::vector<uint8_t> PatternedImage() {
  std::vector<uint8_t> image(kSegmentBytes);
  uint32_t state = 12345;
  for (auto& byte : image) {
    state = state * 1103515245 + 12345;
    byte = static_cast<uint8_t>(state >> 16);
  }
  return image;
}

// --- the wave tables -----------------------------------------------------------------------

struct TellingValue {
  int i;
  int16_t sine;
  int16_t cosine;
};

TEST(WarpTables, HoldTheTellingValues) {
  const WarpRun run = RunWarp(0);
  const TellingValue cases[] = {
      {0, 0, -256},   {1, 13, -255}, {10, 128, -191},  {22, 234, 2},    {30, 256, 143},
      {45, 181, 278}, {60, 0, 158},  {90, -256, -211}, {135, 181, 323}, {179, 13, -166},
  };
  for (const TellingValue& c : cases) {
    EXPECT_EQ(run.demo->WaveSine[c.i], c.sine) << c.i;
    EXPECT_EQ(run.demo->WaveCosine[c.i], c.cosine) << c.i;
  }
  const auto [sine_low, sine_high] =
      std::minmax_element(run.demo->WaveSine.begin(), run.demo->WaveSine.end());
  const auto [cosine_low, cosine_high] =
      std::minmax_element(run.demo->WaveCosine.begin(), run.demo->WaveCosine.end());
  EXPECT_EQ(*sine_low, -256);
  EXPECT_EQ(*sine_high, 256);
  EXPECT_EQ(*cosine_low, -256);
  EXPECT_EQ(*cosine_high, 323);
}

// Every entry is the correctly rounded value, and the host's double arithmetic lands far from a
// half, so no platform's sine or cosine can round differently.
TEST(WarpTables, EveryEntryIsTheExactValueRoundedAndFarFromAHalf) {
  const WarpRun run = RunWarp(0);
  Mpfr angle(256), value(256);
  for (int i = 0; i <= 179; ++i) {
    for (const bool sine : {true, false}) {
      SCOPED_TRACE(::testing::Message() << (sine ? "sine " : "cosine ") << i);
      mpfr_const_pi(angle.get(), MPFR_RNDN);
      mpfr_mul_si(angle.get(), angle.get(), sine ? 3 * i : 4 * i, MPFR_RNDN);
      mpfr_div_si(angle.get(), angle.get(), 180, MPFR_RNDN);
      (sine ? mpfr_sin : mpfr_cos)(value.get(), angle.get(), MPFR_RNDN);
      mpfr_mul_si(value.get(), value.get(), 256, MPFR_RNDN);
      const long exact = mpfr_get_si(value.get(), MPFR_RNDN);
      const long expected = sine ? exact : i / 2 - exact;
      EXPECT_EQ(sine ? run.demo->WaveSine[i] : run.demo->WaveCosine[i], expected);

      const double host = 256 * (sine ? std::sin(3 * i * 3.14159265358979323846 / 180)
                                      : std::cos(4 * i * 3.14159265358979323846 / 180));
      EXPECT_GE(std::abs(host - std::floor(host) - 0.5), 0.008);
    }
  }
}

// --- the buffer ----------------------------------------------------------------------------

TEST(WarpBuffer, HoldsThePictureTwiceSideBySideAndMirroredBelowRow100) {
  const WarpRun run = RunWarp(0);
  const uint8_t* picture = run.pc->Memory(AssetBlock) + WarpPicture.offset;
  const uint8_t* image = run.image();
  for (int r = 0; r <= 100; ++r) {
    ASSERT_TRUE(std::equal(picture + 160 * r, picture + 160 * r + 160, image + 320 * r)) << r;
    ASSERT_TRUE(std::equal(picture + 160 * r, picture + 160 * r + 160, image + 320 * r + 160)) << r;
  }
  for (int j = 1; j <= 100; ++j) {
    ASSERT_TRUE(
        std::equal(image + 320 * (100 - j), image + 320 * (100 - j) + 320, image + 320 * (100 + j)))
        << j;
  }
  EXPECT_TRUE(std::equal(image, image + 320, image + 64000)) << "row 200 repeats row 0";
}

// --- the sampling kernel -------------------------------------------------------------------

// The kernel's split of s into column and row parts gives the definition's result for every
// phase in both directions, with the real tables and with tables of arbitrary 16-bit values
// (where u and v wrap too): the row this processor runs, and the row compiled for processors
// without AVX2 (on any processor).
TEST(WarpFrameKernel, MatchesTheDefinitionForEveryPhaseAndDirection) {
  const WarpRun run = RunWarp(0);
  WaveTable wild_sine, wild_cosine;
  uint32_t state = 99;
  for (int i = 0; i < 180; ++i) {
    state = state * 1103515245 + 12345;
    wild_sine[i] = static_cast<int16_t>(state >> 8);
    wild_cosine[i] = static_cast<int16_t>(state >> 15);
  }
  const std::vector<uint8_t> image = PatternedImage();
  const std::pair<const WaveTable*, const WaveTable*> tables[] = {
      {&run.demo->WaveSine, &run.demo->WaveCosine}, {&wild_sine, &wild_cosine}};
  for (const auto& [sine, cosine] : tables) {
    for (int p = 0; p <= 179; ++p) {
      for (const bool a_is_y : {true, false}) {
        const WarpFrame frame(*sine, *cosine, static_cast<uint16_t>(p), a_is_y);
        std::vector<uint8_t> fast(kSegmentBytes, 0xEE), baseline(kSegmentBytes, 0xEE),
            reference(kSegmentBytes, 0xEE);
        DrawFrame(frame, image.data(), fast.data());
        for (uint16_t y = 0; y <= 99; ++y) frame.DrawRowBaseline(y, image.data(), baseline.data());
        ReferenceFrame(*sine, *cosine, p, a_is_y, image.data(), reference.data());
        ASSERT_EQ(fast, reference) << "p = " << p << ", a = " << (a_is_y ? "y" : "x");
        ASSERT_EQ(baseline, reference) << "baseline, p = " << p << ", a = " << (a_is_y ? "y" : "x");
      }
    }
  }
}

// Table values chosen so that the samples of row y = 99 (factor 99) in the falling direction
// (a = x) land at chosen (u, v); p = 170 has zero entries, so its terms vanish.
struct Landing {
  int u, v;
  bool drawn;
  uint16_t s;
};

int16_t WaveGiving(int quotient) {  // a table value w with floor(w * 99 / 256) = quotient
  for (int w = -32768; w <= 32767; ++w)
    if (WarpProduct(static_cast<int16_t>(w), 99) == quotient) return static_cast<int16_t>(w);
  ADD_FAILURE() << "no table value gives " << quotient;
  return 0;
}

TEST(WarpFrameKernel, DrawsUpTo64000AndSkipsAboveAfterTheWrap) {
  const Landing landings[] = {
      {0, 200, true, 64000},    // the first two bytes of row 200
      {1, 200, false, 64001},   // just past: skipped
      {319, 199, true, 63999},  // the last byte of row 199 and the first of row 200
      {-1, 0, false, 65535},    // a negative u wraps to the top: skipped
      {0, -1, false, 65216},    // a negative v too
      {317, -9, true, 62973},   // -2,563 wraps to row 196, column 253
      {64, 205, true, 128},     // 65,664 wraps past 65,535 to row 0
      {159, 99, true, 31839},   // zero table entries: the middle of the image
  };
  WaveTable sine{}, cosine{};
  for (int x = 0; x < static_cast<int>(std::size(landings)); ++x) {
    sine[x] = WaveGiving(landings[x].u - 159);
    cosine[x] = WaveGiving(99 - landings[x].v);
  }
  const std::vector<uint8_t> image = PatternedImage();
  std::vector<uint8_t> screen(kSegmentBytes, 0xEE);
  WarpFrame(sine, cosine, 170, false).DrawRow(99, image.data(), screen.data());

  const uint8_t* row = screen.data() + 640 * 99;
  for (int x = 0; x < static_cast<int>(std::size(landings)); ++x) {
    const Landing& l = landings[x];
    SCOPED_TRACE(::testing::Message() << "u = " << l.u << ", v = " << l.v << ", s = " << l.s);
    ASSERT_EQ(static_cast<uint16_t>(l.v * 320 + l.u), l.s);
    EXPECT_EQ(row[2 * x], l.drawn ? image[l.s] : 0xEE);
    EXPECT_EQ(row[2 * x + 1], l.drawn ? image[l.s + 1] : 0xEE);
  }
  // The other columns have zero entries and read the middle of the image.
  for (int x = static_cast<int>(std::size(landings)); x <= 159; ++x) {
    ASSERT_EQ(row[2 * x], image[31839]) << x;
    ASSERT_EQ(row[2 * x + 1], image[31840]) << x;
  }
  // Only screen row 198 was written.
  for (std::size_t i = 0; i < kSegmentBytes; ++i) {
    if (i / 320 != 198) {
      ASSERT_EQ(screen[i], 0xEE) << i;
    }
  }
}

// --- the frames ----------------------------------------------------------------------------

TEST(WarpFrames, TheFirstTwoFramesDrawSampleZeroFromTheGivenOffsets) {
  const WarpRun run = RunWarp(0);
  const WaveTable& sine = run.demo->WaveSine;
  const WaveTable& cosine = run.demo->WaveCosine;
  EXPECT_EQ(ReferenceOffset(sine, cosine, 0, true, 0, 0), 318);
  EXPECT_EQ(ReferenceOffset(sine, cosine, 1, true, 0, 0), 62973);  // row 196, column 253

  for (const auto& [frames, s] : {std::pair{1, 318}, std::pair{2, 62973}}) {
    const WarpRun after = RunWarp(frames);
    EXPECT_EQ(after.screen()[0], after.image()[s]) << frames;
    EXPECT_EQ(after.screen()[1], after.image()[s + 1]) << frames;
  }
}

// Each frame n is the frame before it with one frame of the definition drawn over it, at the
// phase and direction of the table: p rises 0..178 with a = y, turns at 179, then falls with a = x.
struct FrameCase {
  int frame;
  int p;
  bool a_is_y;

  friend void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << "frame " << c.frame << ", p = " << c.p << ", a = " << (c.a_is_y ? "y" : "x");
  }
};

class WarpFrameSequence : public ::testing::TestWithParam<FrameCase> {};

TEST_P(WarpFrameSequence, FrameIsDrawnWithItsPhaseAndDirection) {
  const FrameCase c = GetParam();
  const WarpRun before = RunWarp(c.frame - 1);
  const WarpRun after = RunWarp(c.frame);
  std::vector<uint8_t> expected = before.Screen();
  ReferenceFrame(before.demo->WaveSine, before.demo->WaveCosine, c.p, c.a_is_y, before.image(),
                 expected.data());
  EXPECT_EQ(after.Screen(), expected);

  // The other direction would have drawn something else.
  std::vector<uint8_t> other = before.Screen();
  ReferenceFrame(before.demo->WaveSine, before.demo->WaveCosine, c.p, !c.a_is_y, before.image(),
                 other.data());
  EXPECT_NE(after.Screen(), other);
}

INSTANTIATE_TEST_SUITE_P(Frames, WarpFrameSequence,
                         ::testing::Values(FrameCase{1, 0, true}, FrameCase{2, 1, true},
                                           FrameCase{179, 178, true}, FrameCase{180, 179, false},
                                           FrameCase{181, 178, false}, FrameCase{300, 59, false}),
                         [](const auto& test) {
                           return "Frame" + std::to_string(test.param.frame);
                         });

TEST(WarpFrames, ExactlyThreeHundredFramesAndTheOddRowsStayBlack) {
  const WarpRun run = RunWarp(300);
  EXPECT_EQ(run.pc->now(), Ticks{300} * kSamplesPerFrame);
  for (int y = 1; y < 200; y += 2)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(run.screen()[320 * y + x], 0) << x << ", " << y;
  EXPECT_TRUE(std::all_of(run.screen() + 64000, run.screen() + kSegmentBytes,
                          [](uint8_t b) { return b == 0; }));
}

// --- the memory check, the calls and the pace ---------------------------------------------

struct TracedWarp {
  int exit_code = -1;  // -1: the scene returned
  std::vector<std::string> lines;
  std::unique_ptr<Machine> pc;
};

// The warp scene alone, after a mode set, with `free` bytes of free memory of which `taken`
// are already allocated to the warp's block.
TracedWarp TraceWarp(uint32_t free, uint32_t taken = 0, const Profile& profile = DefaultProfile()) {
  TracedWarp run;
  StringOutput out;
  Trace trace(out);
  run.pc = MakeMachine(profile, free);
  if (taken > 0) {
    EXPECT_TRUE(run.pc->Allocate(WarpBuffer, taken));
  }
  Demo demo(*run.pc);
  demo.SetVideoMode(0x13);
  run.pc->SetTrace(&trace);
  try {
    demo.WarpScene();
  } catch (const ProgramExit& exit) {
    run.exit_code = exit.code;
  }
  trace.Flush();
  run.lines = Lines(out.text);
  return run;
}

// A trace line without its time.
std::string Call(const std::string& line) {
  std::string call = "{";
  call.append(line, line.find("\"op\""));
  return call;
}

std::vector<std::string> Calls(const std::vector<std::string>& lines) {
  std::vector<std::string> calls;
  for (const std::string& line : lines) calls.push_back(Call(line));
  return calls;
}

std::string MoveCall(const std::string& from, const std::string& to, int count) {
  return "{\"op\":\"MoveBytes\",\"from\":\"" + from + "\",\"to\":\"" + to +
         "\",\"count\":" + std::to_string(count) + "}";
}

TEST(WarpCalls, AreTheCheckTheLayoutTheMirrorThePaletteAndTheRelease) {
  const TracedWarp run = TraceWarp(kDefaultFreeMemoryBytes);
  EXPECT_EQ(run.exit_code, -1);
  std::vector<std::string> expected = {
      "{\"op\":\"FreeMemory\",\"bytes\":589824}",
      "{\"op\":\"Allocate\",\"segment\":\"warp\",\"bytes\":64320,\"ok\":true}",
  };
  for (int r = 0; r <= 100; ++r) {
    const std::string from = "asset:" + std::to_string(WarpPicture.offset + 160 * r);
    expected.push_back(MoveCall(from, "warp:" + std::to_string(320 * r), 160));
    expected.push_back(MoveCall(from, "warp:" + std::to_string(320 * r + 160), 160));
  }
  for (int j = 0; j <= 100; ++j) {
    expected.push_back(MoveCall("warp:" + std::to_string(320 * (100 - j)),
                                "warp:" + std::to_string(320 * (100 + j)), 320));
  }
  expected.push_back("{\"op\":\"SetPaletteBlock\",\"palette\":\"asset:33138\"}");
  expected.push_back("{\"op\":\"Release\",\"segment\":\"warp\"}");
  EXPECT_EQ(Calls(run.lines), expected);
}

struct MemoryCase {
  const char* name;
  uint32_t free;
  uint32_t taken;  // bytes already allocated to the warp's block
  int exit_code;   // -1: the scene runs
  std::vector<std::string> first_calls;

  friend void PrintTo(const MemoryCase& c, std::ostream* os) {
    *os << c.free << " bytes free, " << c.taken << " taken";
  }
};

class WarpMemoryCheck : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(WarpMemoryCheck, EndsTheProgramWithCodeFourOrRuns) {
  const MemoryCase& c = GetParam();
  const TracedWarp run = TraceWarp(c.free, c.taken, testing::Instant());
  EXPECT_EQ(run.exit_code, c.exit_code);
  const std::vector<std::string> calls = Calls(run.lines);
  ASSERT_GE(calls.size(), c.first_calls.size());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + c.first_calls.size()),
            c.first_calls);
  if (c.exit_code == 4) {
    EXPECT_EQ(calls.size(), c.first_calls.size());
    EXPECT_EQ(run.pc->video_mode(), kModeGraphics);
    EXPECT_EQ(run.pc->cursor_row(), 0);
    EXPECT_EQ(run.pc->cursor_column(), 13);
  } else {
    EXPECT_EQ(calls.back(), "{\"op\":\"Release\",\"segment\":\"warp\"}");
  }
}

const std::string kLowOnMemory[] = {
    "{\"op\":\"ClearScreen\",\"segment\":\"video\"}",
    "{\"op\":\"WriteText\",\"text\":\"Low on memory\",\"row\":0,\"column\":0}",
    "{\"op\":\"Exit\",\"code\":4}",
};

INSTANTIATE_TEST_SUITE_P(
    Boundary, WarpMemoryCheck,
    ::testing::Values(
        MemoryCase{"OneByteShort",
                   64319,
                   0,
                   4,
                   {"{\"op\":\"FreeMemory\",\"bytes\":64319}", kLowOnMemory[0], kLowOnMemory[1],
                    kLowOnMemory[2]}},
        MemoryCase{"Enough",
                   64320,
                   0,
                   -1,
                   {"{\"op\":\"FreeMemory\",\"bytes\":64320}",
                    "{\"op\":\"Allocate\",\"segment\":\"warp\",\"bytes\":64320,\"ok\":true}"}},
        MemoryCase{"AllocationFails",
                   64320 + 16,
                   16,
                   4,
                   {"{\"op\":\"FreeMemory\",\"bytes\":64320}",
                    "{\"op\":\"Allocate\",\"segment\":\"warp\",\"bytes\":64320,\"ok\":false}",
                    kLowOnMemory[0], kLowOnMemory[1], kLowOnMemory[2]}}),
    [](const auto& test) { return std::string(test.param.name); });

// In the whole program the message lands where the title left the cursor, on the title's
// palette, and the program ends there.
TEST(WarpLowOnMemory, InTheProgramTheMessageEndsTheRunOnTheTitlePalette) {
  for (const uint32_t free : {64319u, 64320u}) {
    SCOPED_TRACE(free);
    StringOutput out;
    Trace trace(out);
    auto pc = MakeMachine(testing::Instant(), free);
    pc->SetTrace(&trace);
    const int code = PlayIntro(*pc);
    trace.Flush();
    const std::vector<std::string> calls = Calls(Lines(out.text));
    if (free < 64320) {
      EXPECT_EQ(code, 4);
      ASSERT_GE(calls.size(), 4u);
      EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
                (std::vector<std::string>{
                    "{\"op\":\"FreeMemory\",\"bytes\":64319}", kLowOnMemory[0],
                    "{\"op\":\"WriteText\",\"text\":\"Low on memory\",\"row\":24,\"column\":0}",
                    kLowOnMemory[2]}));
      EXPECT_EQ(pc->video_mode(), kModeGraphics);
      const uint8_t* title_palette = pc->Memory(AssetBlock) + TitlePalette.offset;
      for (int i = 0; i < kPaletteBytes; ++i)
        ASSERT_EQ(pc->palette()[i], title_palette[i] & 63) << i;
      // Above the message the screen is black.
      EXPECT_EQ(std::count(pc->Memory(VideoMemory), pc->Memory(VideoMemory) + 24 * 8 * 320, 0),
                24 * 8 * 320);
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(calls.back(), "{\"op\":\"Exit\",\"code\":0}");
    }
  }
}

// On the default machine the 300 frames take several seconds, so they are seen to swirl.
TEST(WarpPace, TheFramesTakeSixToTwelveSecondsOnTheDefaultMachine) {
  const TracedWarp run = TraceWarp(kDefaultFreeMemoryBytes);
  auto time = [](const std::string& line) { return std::stoll(line.substr(5)); };
  const double seconds = (time(run.lines.back()) - time(run.lines.front())) / 1e6;
  EXPECT_GE(seconds, 6.0);
  EXPECT_LE(seconds, 12.0);
}

}  // namespace
}  // namespace tatitati
