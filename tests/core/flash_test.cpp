#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flash/flash_analyser.h"
#include "flash/flash_reducer.h"
#include "flash/flash_run.h"
#include "machine/display.h"
#include "run/colour.h"
#include "run/run_map.h"
#include "run/time_point.h"

namespace tatitati {
namespace {

// A palette of four colours (6-bit): black, white, a dark saturated red (R = 42: relative
// luminance 0.085, red amount 129) and a mid grey.
std::vector<uint8_t> TestPalette() {
  std::vector<uint8_t> p(kPaletteBytes, 0);
  p[3] = p[4] = p[5] = 63;
  p[6] = 42;
  p[9] = p[10] = p[11] = 32;
  return p;
}

// A square of the picture at its top left flashing between two colours, the rest black.
struct Case {
  const char* name;
  int side;      // the flashing square's side in pixels (320 x 200 is the whole picture)
  double hz;     // flashes a second (each a change there and back)
  uint8_t on;    // palette index of the flashing state
  uint8_t off;   // and of the other
  bool general;  // breaks the general threshold
  bool red;      // breaks the red one
};

FlashResult Analyse(const Case& c) {
  const std::vector<uint8_t> palette = TestPalette();
  std::vector<uint8_t> picture(kScreenBytes, 0);
  FlashAnalyser analyser(kScreenWidth, kScreenHeight);
  for (int64_t n = 0; n < 210; ++n) {  // three seconds
    const Ticks t = RetraceStart(n);
    // On for the first half of each period, off for the second.
    const double phase = Seconds(t) * c.hz;
    const uint8_t colour = phase - static_cast<int64_t>(phase) < 0.5 ? c.on : c.off;
    for (int y = 0; y < std::min(c.side, kScreenHeight); ++y)
      std::fill_n(picture.begin() + y * kScreenWidth, std::min(c.side, kScreenWidth), colour);
    analyser.AddIndexed(t, picture.data(), palette.data());
  }
  return analyser.Result();
}

bool Breaks(const FlashResult& r, FlashKind kind) {
  for (const FlashSpan& s : r.spans)
    if (s.kind == kind) return true;
  return false;
}

// The field of the default viewing is 106.7 x 66.7 pixels (7,111): a quarter of it is 1,778.
TEST(FlashAnalyser, SyntheticFlashesAgainstTheThresholds) {
  const Case cases[] = {
      {"whole picture, black and white, 5 Hz", 320, 5, 1, 0, true, false},
      {"whole picture, black and white, 2 Hz", 320, 2, 1, 0, false, false},
      {"40 x 40 (a ninth of a field), 10 Hz", 40, 10, 1, 0, false, false},
      {"42 x 42 (a quarter of a field), 10 Hz", 42, 10, 1, 0, false, false},
      {"43 x 43 (just over a quarter), 10 Hz", 43, 10, 1, 0, true, false},
      {"80 x 80, 10 Hz", 80, 10, 1, 0, true, false},
      {"whole picture, dark saturated red, 5 Hz", 320, 5, 2, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FlashResult r = Analyse(c);
    EXPECT_EQ(Breaks(r, FlashKind::General), c.general);
    EXPECT_EQ(Breaks(r, FlashKind::Red), c.red);
    for (const FlashSpan& s : r.spans) {
      // The rate is the flashing's own; a span begins at the seventh transition (the first
      // comes half a period in) and lasts to the end.
      EXPECT_NEAR(s.flashes_per_second, c.hz, 0.6);
      EXPECT_NEAR(Seconds(s.start), 3.5 / c.hz, 0.02);
      EXPECT_NEAR(Seconds(s.end), 3.0, 0.02);
      EXPECT_GT(s.area_share, FlashAnalyser::kAreaLimit);
    }
  }
}

TEST(FlashAnalyser, SlowFadeAndSmallOrBrightChangesPass) {
  const std::vector<uint8_t> black(kPaletteBytes, 0);
  FlashAnalyser analyser(kScreenWidth, kScreenHeight, {kDesktopViewing, kLargeScreenViewing});
  std::vector<uint8_t> picture(kScreenBytes, 1);
  std::vector<uint8_t> palette(kPaletteBytes, 0);
  // Black to white and back over two seconds, then white flickering by one level, then a
  // flicker between two light greys (the darker above 0.8), each at 10 Hz.
  int64_t n = 0;
  for (; n < 140; ++n) {
    const int level =
        n < 70 ? static_cast<int>(n * 63 / 69) : static_cast<int>((139 - n) * 63 / 69);
    palette[3] = palette[4] = palette[5] = static_cast<uint8_t>(level);
    analyser.AddIndexed(RetraceStart(n), picture.data(), palette.data());
  }
  for (; n < 350; ++n) {
    const bool up = (n / 4) % 2 == 0;
    const uint8_t level = n < 245 ? (up ? 63 : 62) : (up ? 63 : 59);
    palette[3] = palette[4] = palette[5] = level;
    analyser.AddIndexed(RetraceStart(n), picture.data(), palette.data());
  }
  for (std::size_t v = 0; v < 2; ++v) {
    const FlashResult r = analyser.Result(v);
    EXPECT_TRUE(r.passes()) << Seconds(r.spans[0].start);
    EXPECT_EQ(r.frames, 350);
    EXPECT_EQ(r.largest_area_share[0], 0.0);
  }
}

// The same flashes given as indices and as RGB pixels measure the same.
TEST(FlashAnalyser, IndexedAndRgbPicturesAgree) {
  const std::vector<uint8_t> palette = TestPalette();
  FlashAnalyser indexed(kScreenWidth, kScreenHeight), rgb(kScreenWidth, kScreenHeight);
  std::vector<uint8_t> picture(kScreenBytes);
  std::vector<uint32_t> pixels(kScreenBytes);
  const auto packed = PackedPalette(palette.data());
  for (int64_t n = 0; n < 210; ++n) {
    for (int i = 0; i < kScreenBytes; ++i) picture[i] = static_cast<uint8_t>((i / 7 + n / 3) % 4);
    for (int i = 0; i < kScreenBytes; ++i) pixels[i] = packed[picture[i]];
    indexed.AddIndexed(RetraceStart(n), picture.data(), palette.data());
    rgb.AddXrgb(RetraceStart(n), pixels.data());
  }
  const FlashResult a = indexed.Result(), b = rgb.Result();
  ASSERT_EQ(a.spans.size(), b.spans.size());
  ASSERT_FALSE(a.spans.empty());
  EXPECT_EQ(a.spans[0].start, b.spans[0].start);
  EXPECT_EQ(a.spans[0].end, b.spans[0].end);
  EXPECT_EQ(a.largest_area_share, b.largest_area_share);
}

// Each threshold between two cases on either side of it, as close as 8-bit colours allow: the
// whole picture (or a shape of so many pixels) switching between two colours every so many
// frames for three seconds.
struct Boundary {
  const char* name;
  uint32_t a, b;          // the two colours, 0xRRGGBB
  int pixels;             // how many pixels switch (from the top left, rows of 70)
  int frames_per_switch;  // frames between one change and the next
  bool general, red;      // the thresholds it breaks
};

FlashResult AnalyseSwitching(const Boundary& c) {
  std::vector<uint32_t> picture(kScreenBytes, 0);
  FlashAnalyser analyser(kScreenWidth, kScreenHeight);
  for (int64_t n = 0; n < 210; ++n) {
    const uint32_t colour = (n / c.frames_per_switch) % 2 == 0 ? c.a : c.b;
    for (int i = 0; i < c.pixels; ++i)
      picture[c.pixels == kScreenBytes ? i : (i / 70) * kScreenWidth + i % 70] = colour;
    analyser.AddXrgb(RetraceStart(n), picture.data());
  }
  return analyser.Result();
}

// For each target, the 8-bit colour nearest it in relative luminance (`red` false) or in the red
// amount among the saturated reds (`red` true), found in one pass over every colour.
struct Target {
  double value;
  bool red;
  uint32_t colour = 0;
  double distance = 1e9;
};

void FindNearestColours(std::vector<Target>& targets) {
  std::array<double, 256> linear{};
  for (int c = 0; c < 256; ++c) linear[c] = LinearComponent(static_cast<uint8_t>(c));
  for (uint32_t rgb = 0; rgb < (1u << 24); ++rgb) {
    const double r = linear[rgb >> 16], g = linear[(rgb >> 8) & 0xFF], b = linear[rgb & 0xFF];
    const double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const bool saturated = r + g + b > 0 && r >= 0.8 * (r + g + b);
    const double red = std::max(0.0, r - g - b) * 320.0;
    for (Target& t : targets) {
      if (t.red && !saturated) continue;
      const double d = std::fabs((t.red ? red : luminance) - t.value);
      if (d < t.distance) t.distance = d, t.colour = rgb;
    }
  }
}

TEST(FlashAnalyser, EveryThresholdLiesBetweenTwoCases) {
  // A change of 0.1 in relative luminance is a transition, where the darker state is below
  // 0.8; so is a change of more than 20 in the red amount, with a saturated red.
  std::vector<Target> found = {{0.1002, false}, {0.0998, false}, {0.7998, false},
                               {0.8002, false}, {20.02, true},   {19.98, true}};
  FindNearestColours(found);
  for (const Target& t : found) EXPECT_LT(t.distance, t.red ? 1e-2 : 1e-4) << t.value;
  const uint32_t above_change = found[0].colour, below_change = found[1].colour;
  const uint32_t dark_enough = found[2].colour, too_light = found[3].colour;
  const uint32_t above_red = found[4].colour, below_red = found[5].colour;
  constexpr uint32_t kBlack = 0, kWhite = 0xFFFFFF;
  constexpr int kAll = kScreenBytes;
  const Boundary cases[] = {
      {"a luminance change just over 0.1", kBlack, above_change, kAll, 7, true, false},
      {"a luminance change just under 0.1", kBlack, below_change, kAll, 7, false, false},
      {"the darker state just under 0.8", dark_enough, kWhite, kAll, 7, true, false},
      {"the darker state just over 0.8", too_light, kWhite, kAll, 7, false, false},
      {"a red change just over 20", kBlack, above_red, kAll, 7, false, true},
      {"a red change just under 20", kBlack, below_red, kAll, 7, false, false},
      // 71 frames fall within a second: 7 changes 11 frames apart are more than three flashes,
      // 6 changes 12 frames apart are not.
      {"7 transitions in a second", kBlack, kWhite, kAll, 11, true, false},
      {"6 transitions in a second", kBlack, kWhite, kAll, 12, false, false},
      // A quarter of the field of 7,111 pixels is 1,777.8.
      {"1,778 pixels flashing", kBlack, kWhite, 1778, 7, true, false},
      {"1,777 pixels flashing", kBlack, kWhite, 1777, 7, false, false},
  };
  for (const Boundary& c : cases) {
    SCOPED_TRACE(c.name);
    const FlashResult r = AnalyseSwitching(c);
    EXPECT_EQ(Breaks(r, FlashKind::General), c.general);
    EXPECT_EQ(Breaks(r, FlashKind::Red), c.red);
  }
}

TEST(FlashAnalyser, RelativeLuminanceAndRedFollowTheirDefinitions) {
  EXPECT_DOUBLE_EQ(RelativeLuminance(0, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(RelativeLuminance(255, 255, 255), 1.0);
  EXPECT_NEAR(RelativeLuminance(255, 0, 0), 0.2126, 1e-12);
  EXPECT_NEAR(RelativeLuminance(128, 128, 128), 0.2158605, 1e-6);
  EXPECT_NEAR(LinearComponent(10), 10 / 255.0 / 12.92, 1e-12);  // below the knee, 0.03928
  EXPECT_NEAR(RedAmount(255, 0, 0), 320.0, 1e-9);
  EXPECT_EQ(RedAmount(0, 255, 0), 0.0);
  EXPECT_TRUE(SaturatedRed(255, 0, 0));
  EXPECT_TRUE(SaturatedRed(255, 60, 60));   // 0.045 of each beside 1: R/(R+G+B) = 0.92
  EXPECT_TRUE(SaturatedRed(255, 128, 0));   // 1 / (1 + 0.216) = 0.82
  EXPECT_FALSE(SaturatedRed(255, 160, 0));  // 1 / (1 + 0.352) = 0.74
  EXPECT_FALSE(SaturatedRed(0, 0, 0));
}

// The reducer leaves frames outside its spans alone, and within them the reduced picture of a
// whole-picture 10 Hz flash passes, arriving at the original's colours once it holds still.
TEST(FlashReducer, LimitsTheFlashWithinItsSpanOnly) {
  const std::vector<uint8_t> palette = TestPalette();
  FlashReducer reducer({{RetraceStart(70), RetraceStart(350)}});
  FlashAnalyser analyser(kScreenWidth, kScreenHeight);
  std::vector<uint8_t> picture(kScreenBytes);
  const auto packed = PackedPalette(palette.data());
  for (int64_t n = 0; n < 560; ++n) {
    const uint8_t colour = n < 420 ? static_cast<uint8_t>((n / 4) % 2) : 3;
    std::fill(picture.begin(), picture.end(), colour);
    const uint32_t* out = reducer.Apply(RetraceStart(n), picture.data(), palette.data());
    if (n < 70 || n > 350) {
      ASSERT_EQ(out, nullptr) << n;
      continue;
    }
    ASSERT_NE(out, nullptr) << n;
    if (n == 70) {
      EXPECT_EQ(out[0], packed[colour] & 0xFFFFFF);
    }
    analyser.AddXrgb(RetraceStart(n), out);
  }
  EXPECT_TRUE(analyser.Result().passes());

  // Held still long enough, the reduced picture is the frame's own colour.
  FlashReducer still({{0, RetraceStart(400)}});
  const uint32_t* out = nullptr;
  for (int64_t n = 0; n < 400; ++n) {
    std::fill(picture.begin(), picture.end(), n == 0 ? 0 : 1);
    out = still.Apply(RetraceStart(n), picture.data(), palette.data());
  }
  EXPECT_EQ(out[kScreenBytes - 1], packed[1] & 0xFFFFFF);
}

TEST(FlashRun, TheWarpFailsAndItsReducedPicturePasses) {
  const RunMap map = MapRun(DefaultProfile(), kDefaultFreeMemoryBytes);
  FlashRunSettings settings;
  settings.from = map.scene_starts[static_cast<int>(Scene::Warp)];
  settings.to = map.scene_starts[static_cast<int>(Scene::Logo)];
  const FlashReport original = MeasureFlashes(settings);
  EXPECT_FALSE(original.passes());
  ASSERT_FALSE(original.viewed[0].result.spans.empty());
  EXPECT_EQ(original.viewed[0].result.spans[0].kind, FlashKind::General);
  EXPECT_TRUE(original.reduced.empty());

  settings.reduce = true;
  const FlashReport reduced = MeasureFlashes(settings);
  EXPECT_TRUE(reduced.passes()) << FlashReportText(reduced);
  ASSERT_FALSE(reduced.reduced.empty());
  // The reduced stretch covers the original's spans, a second on either side.
  for (const ViewedFlashes& v : original.viewed)
    for (const FlashSpan& s : v.result.spans) {
      bool covered = false;
      for (const ReducedSpan& r : reduced.reduced)
        covered |= r.start <= s.start - kTicksPerSecond && r.end >= s.end + kTicksPerSecond;
      EXPECT_TRUE(covered) << FormatClock(s.start);
    }
}

}  // namespace
}  // namespace tatitati
