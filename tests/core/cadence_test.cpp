// The cadence model: which frame or frames each refresh of a display shows in each
// --video-sync mode, and what that does to the frames on the displays people have.

#include "run/cadence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "run/pixel_mix.h"
#include "run/refresh_meter.h"

namespace tatitati {
namespace {

constexpr VideoSync kAuto = VideoSync::Auto;
constexpr VideoSync kExact = VideoSync::Exact;
constexpr VideoSync kDrop = VideoSync::Drop;
constexpr VideoSync kBlend = VideoSync::Blend;
constexpr VideoSync kMatch = VideoSync::Match;
const DisplayRate kVrr{144, 48};

// The table: for each display and mode, the mode it comes to and frames left out, frames held
// unevenly (each a second) and the largest phase error, to a tenth of a frame a second and a
// tenth of a millisecond. Left out on a fixed rate below the VGA's: 70.086 less the rate;
// uneven above it: frames held a refresh more (or less) than the nearest whole number.
TEST(Cadence, TheTableOfDisplaysAndModes) {
  struct Row {
    DisplayRate display;
    VideoSync asked;
    VideoSync mode;
    double left_out;
    double uneven;
    double phase_ms;
    double speed = 1;
  };
  const Row rows[] = {
      {{60}, kAuto, kDrop, 10.07, 0, 14.3},
      {{60}, kExact, kExact, 10.07, 0, 14.3},
      {{60}, kDrop, kDrop, 10.07, 0, 14.3},
      {{60}, kBlend, kBlend, 0, 0, 16.6},
      {{60}, kMatch, kDrop, 10.07, 0, 14.3},
      {{kVgaHz}, kAuto, kExact, 0, 0, 0},
      {{kVgaHz}, kBlend, kBlend, 0, 0, 0},
      {{72}, kAuto, kDrop, 0, 1.9, 13.9},
      {{72}, kBlend, kBlend, 0, 0, 13.9},
      {{72}, kMatch, kMatch, 0, 0, 0, 72 / kVgaHz},
      {{75}, kDrop, kDrop, 0, 4.9, 13.3},
      {{75}, kMatch, kDrop, 0, 4.9, 13.3},
      {{100}, kDrop, kDrop, 0, 29.9, 10.0},
      {{100}, kBlend, kBlend, 0, 0, 10.0},
      {{120}, kDrop, kDrop, 0, 20.17, 8.3},
      {{120}, kMatch, kDrop, 0, 20.17, 8.3},
      {{2 * kVgaHz}, kAuto, kExact, 0, 0, 0},
      {{2 * kVgaHz}, kMatch, kMatch, 0, 0, 0},
      {{144}, kAuto, kDrop, 0, 3.8, 6.9},
      {{144}, kBlend, kBlend, 0, 0, 6.9},
      {{144}, kMatch, kMatch, 0, 0, 0, 72 / kVgaHz},
      {{165}, kDrop, kDrop, 0, 24.8, 6.1},
      {{165}, kBlend, kBlend, 0, 0, 6.0},
      {{240}, kDrop, kDrop, 0, 29.7, 4.2},
      {{240}, kBlend, kBlend, 0, 0, 4.2},
      {kVrr, kAuto, kExact, 0, 0, 0},
      {kVrr, kDrop, kExact, 0, 0, 0},
      {kVrr, kBlend, kExact, 0, 0, 0},
      {kVrr, kMatch, kExact, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message()
                 << row.display.min_hz << "-" << row.display.hz << " Hz " << NameOf(row.asked));
    const CadenceStats s = MeasureCadence(row.asked, row.display);
    EXPECT_EQ(s.mode, row.mode);
    EXPECT_NEAR(s.left_out_per_second, row.left_out, 0.05);
    EXPECT_NEAR(s.uneven_per_second, row.uneven, 0.05);
    EXPECT_NEAR(s.largest_phase_error_ms, row.phase_ms, 0.05);
    EXPECT_NEAR(s.speed, row.speed, 1e-9);
  }
}

// The goals: VRR and the VGA's multiples show every frame, evenly, within a millisecond;
// match on 144 Hz holds none unevenly; blend on 60 Hz shows every frame; drop leaves out no
// more than the rate forces (the VGA's rate less the display's), and evenly: never two frames
// in a row.
TEST(Cadence, MeetsItsGoals) {
  for (const DisplayRate& d : {kVrr, DisplayRate{kVgaHz}, DisplayRate{2 * kVgaHz}}) {
    const CadenceStats s = MeasureCadence(kAuto, d);
    EXPECT_EQ(s.left_out_per_second, 0) << d.hz;
    EXPECT_EQ(s.uneven_per_second, 0) << d.hz;
    EXPECT_LE(s.largest_phase_error_ms, 1) << d.hz;
  }
  EXPECT_EQ(MeasureCadence(kMatch, {144}).uneven_per_second, 0);
  EXPECT_EQ(MeasureCadence(kBlend, {60}).left_out_per_second, 0);
  for (double hz : {50.0, 59.94, 60.0, 65.0}) {
    SCOPED_TRACE(hz);
    EXPECT_LE(MeasureCadence(kDrop, {hz}).left_out_per_second, kVgaHz - hz + 0.05);
    const Cadence cadence(kDrop, {hz});
    int64_t previous = -1;
    for (int k = 0; k < 10'000; ++k) {
      const int64_t n = cadence.At(k * cadence.refresh_period()).frames[0];
      ASSERT_LE(n - previous, 2) << "refresh " << k;
      previous = n;
    }
  }
}

// A refresh spanning two frames mixes them by the share of the refresh each covers; the shares
// are whole 256ths that add up to 256, so a pixel equal in both frames is unchanged.
TEST(Cadence, BlendMixesTheFramesARefreshSpans) {
  const Cadence at144(kBlend, {144});
  const double frame = at144.frame_period();
  const double refresh = at144.refresh_period();
  // The refresh ends a quarter of a refresh into frame 5.
  FrameMix mix = at144.At(5 * frame + refresh / 4);
  ASSERT_EQ(mix.count, 2);
  EXPECT_EQ(mix.frames[0], 4);
  EXPECT_EQ(mix.frames[1], 5);
  EXPECT_EQ(mix.weights[0], 192);
  EXPECT_EQ(mix.weights[1], 64);
  // Wholly within frame 5: frame 5 alone.
  mix = at144.At(5 * frame + refresh * 1.5);
  ASSERT_EQ(mix.count, 1);
  EXPECT_EQ(mix.frames[0], 5);
  EXPECT_EQ(mix.weights[0], 256);
  // On 60 Hz a refresh may span three frames, the middle one whole.
  const Cadence at60(kBlend, {60});
  mix = at60.At(10 * at60.frame_period() + at60.refresh_period() * 0.05);
  ASSERT_EQ(mix.count, 3);
  EXPECT_EQ(mix.frames[0], 8);
  EXPECT_EQ(mix.frames[2], 10);
  for (const DisplayRate& d :
       {DisplayRate{48}, DisplayRate{60}, DisplayRate{100}, DisplayRate{144}, DisplayRate{240}}) {
    const Cadence cadence(kBlend, d);
    for (int k = 0; k < 5000; ++k) {
      const FrameMix m = cadence.At(k * cadence.refresh_period() + 1234.5);
      int sum = 0;
      for (int i = 0; i < m.count; ++i) {
        ASSERT_GT(m.weights[i], 0);
        if (i > 0) {
          ASSERT_EQ(m.frames[i], m.frames[i - 1] + 1);
        }
        sum += m.weights[i];
      }
      ASSERT_EQ(sum, 256) << d.hz << " Hz, refresh " << k;
    }
  }
}

TEST(Cadence, ModesComeToWhatTheDisplayAllows) {
  struct Case {
    DisplayRate display;
    VideoSync asked;
    VideoSync mode;
  };
  for (const Case& c : {
           Case{{60}, kAuto, kDrop}, Case{{70}, kAuto, kExact},  // within 0.5 % of 70.086
           Case{{69.6}, kAuto, kDrop}, Case{{140}, kAuto, kExact}, Case{{210.3}, kAuto, kExact},
           Case{{280}, kAuto, kExact}, Case{{144}, kMatch, kMatch}, Case{{60}, kMatch, kDrop},
           Case{{60}, kBlend, kBlend}, Case{{144, 48}, kBlend, kExact},
           Case{{144, 72}, kAuto, kExact},  // doubles frames below its range
           Case{{100, 75}, kAuto, kDrop},   // neither holds 70 Hz nor doubles
           Case{{60, 40}, kAuto, kDrop},    // below the VGA's rate
       }) {
    SCOPED_TRACE(::testing::Message()
                 << c.display.min_hz << "-" << c.display.hz << " Hz " << NameOf(c.asked));
    EXPECT_EQ(Resolve(c.asked, c.display), c.mode);
  }
  EXPECT_EQ(MatchRate({144})->refreshes, 2);
  EXPECT_NEAR(MatchRate({144})->speed, 1.0273, 1e-4);
  EXPECT_EQ(MatchRate({213})->refreshes, 3);
  EXPECT_FALSE(MatchRate({165}));
  for (std::string_view name : kVideoSyncNames) EXPECT_EQ(NameOf(*VideoSyncNamed(name)), name);
  EXPECT_FALSE(VideoSyncNamed("oversample"));
}

TEST(Cadence, SaysWhatTheDisplayDoes) {
  struct Case {
    DisplayRate display;
    VideoSync asked;
    const char* text;
  };
  for (const Case& c : {
           Case{{60},
                kAuto,
                "60 Hz display: 1 frame in 7 left out; --video-sync blend mixes them, "
                "--refresh 70 or VRR shows every one"},
           Case{{144},
                kAuto,
                "144 Hz display: 3.8 frames a second held unevenly; --video-sync match plays "
                "at 72 Hz, --refresh 140 or VRR shows every one"},
           Case{{144},
                kMatch,
                "144 Hz display: plays at 72.00 Hz, 2.7 % faster; 2 refreshes a frame"},
           Case{{60},
                kBlend,
                "60 Hz display: blend mixes the frames a refresh spans, every frame shown; "
                "--refresh 70 or VRR shows every one"},
           Case{{60},
                kMatch,
                "60 Hz display: no rate for match within 3 %: 1 frame in 7 left out; "
                "--video-sync blend mixes them, --refresh 70 or VRR shows every one"},
           Case{{kVgaHz}, kAuto, "70.09 Hz display: every frame at its time"},
           Case{
               {2 * kVgaHz}, kAuto, "140.17 Hz display: every frame at its time, 2 refreshes each"},
           Case{kVrr, kAuto, "VRR 48-144 Hz display: every frame at its time"},
           Case{{144, 1}, kBlend, "VRR display up to 144 Hz: every frame at its time"},
       }) {
    EXPECT_EQ(DescribeSync(c.asked, c.display), c.text);
  }
}

// A driver that queues presents returns at once, off the refreshes' grid, until its queue is
// full: that looks like a variable rate only until the waits have once spread over a refresh.
TEST(RefreshMeter, AQueueThatFillsIsAFixedRateFromThenOn) {
  const int64_t period = 16'666'667;  // 60 Hz
  const int64_t frame = 14'268'123;   // the VGA's frames
  RefreshMeter meter(period);
  int64_t t = 0;
  for (int i = 0; i < 40; ++i, t += frame) meter.Returned(t, t + 100'000);
  EXPECT_TRUE(meter.variable());
  // Full: each present waits for the next refresh.
  for (int i = 0; i < 40; ++i, t += frame) {
    const int64_t refresh = (t / period + 1) * period;
    meter.Returned(t, refresh);
  }
  EXPECT_FALSE(meter.variable());
  EXPECT_EQ(meter.period(), period);
  for (int i = 0; i < 40; ++i, t += frame) meter.Returned(t, t + 100'000);
  EXPECT_FALSE(meter.variable());
  meter.Reset();
  for (int i = 0; i < 40; ++i, t += frame) meter.Returned(t, t + 100'000);
  EXPECT_TRUE(meter.variable());
}

}  // namespace
}  // namespace tatitati

namespace tatitati {
namespace {

// The mixing rule both hosts use: each of the three low bytes by the weights, rounded; a pixel
// equal in every picture is itself to the bit, the top byte the first picture's.
TEST(MixPixels, MixesEachChannelByItsWeightsAndKeepsEqualPixels) {
  struct Case {
    const char* name;
    std::vector<uint32_t> pixels;  // one per picture
    std::vector<int> weights;
    uint32_t mixed;
  };
  const Case cases[] = {
      {"one picture, as it is", {0xFF123456}, {256}, 0xFF123456},
      {"equal in both", {0xFF80C020, 0xFF80C020}, {192, 64}, 0xFF80C020},
      {"equal in three", {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF}, {100, 100, 56}, 0x00FFFFFF},
      {"three quarters and one", {0xFF000000, 0xFFFFFFFF}, {192, 64}, 0xFF404040},
      {"channels apart", {0xFF0000FF, 0xFFFF0000}, {128, 128}, 0xFF800080},
      {"the top byte is the first's", {0x00102030, 0xFF102030}, {1, 255}, 0x00102030},
      {"rounded to nearest", {0xFF000000, 0xFF000003}, {128, 128}, 0xFF000002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint32_t>> pictures;
    std::vector<const uint32_t*> rows;
    for (uint32_t p : c.pixels) pictures.push_back({p, p, 0x00ABCDEF});
    for (const auto& picture : pictures) rows.push_back(picture.data());
    std::vector<uint32_t> out(3, 0);
    MixPixels(rows.data(), c.weights.data(), static_cast<int>(rows.size()), 2, out.data());
    EXPECT_EQ(out[0], c.mixed) << std::hex << out[0];
    EXPECT_EQ(out[1], c.mixed) << std::hex << out[1];
    EXPECT_EQ(out[2], 0u) << "nothing past the pixels asked for is written";
  }
}

}  // namespace
}  // namespace tatitati
