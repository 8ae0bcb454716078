#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "host/record/recorder.h"
#include "host/record/scale.h"
#include "host/record/timeline.h"
#include "look/crt_look.h"
#include "record_test_support.h"

namespace tatitati {
namespace {

using testing::DecodeVideo;
using testing::Differences;
using testing::LowMemory;
using testing::LowMemoryScreens;
using testing::RecordingStart;
using testing::RecordTo;
using testing::RunHeadless;
using testing::ScratchFolder;
using testing::Span;

constexpr double kPeriod = static_cast<double>(kFramePeriod) / kTicksPerSecond;

// How many frames a recording at `fps` from `start` to `end` has: one for every step that
// starts before the end.
int64_t FramesBetween(Ticks start, Ticks end, double fps) {
  return static_cast<int64_t>(std::ceil(Seconds(end - start) * fps - 1e-9));
}

struct LosslessCase {
  const char* name;
  double from, to;  // seconds
};

void PrintTo(const LosslessCase& c, std::ostream* os) {
  *os << c.name;
}

class LosslessVideo : public ::testing::TestWithParam<LosslessCase> {};

// The Matroska file holds the headless frames exactly, one for each retrace, for as long as
// the run lasted.
TEST_P(LosslessVideo, HoldsTheHeadlessFramesExactly) {
  const LosslessCase& c = GetParam();
  ScratchFolder folder;
  const RunSetup setup = Span(c.from, c.to);
  ASSERT_EQ(RecordTo(folder / "run.mkv", setup), 0);
  const auto run = RunHeadless(setup);
  const auto video = DecodeVideo(folder / "run.mkv", true);

  EXPECT_EQ(video.width, kScreenWidth);
  EXPECT_EQ(video.height, kScreenHeight);
  EXPECT_EQ(video.format, AV_PIX_FMT_BGR0);
  EXPECT_EQ(video.sample_aspect_ratio.num * 6, video.sample_aspect_ratio.den * 5);
  EXPECT_NEAR(av_q2d(video.avg_frame_rate), 125875.0 / 1796, 1e-3);

  const Ticks start = RecordingStart(*setup.show_from), end = *setup.stop_at;
  const int64_t count = FramesBetween(start, end, 1 / kPeriod);
  ASSERT_EQ(static_cast<int64_t>(video.pictures.size()), count);
  EXPECT_NEAR(video.duration, count * kPeriod, 1e-3);
  for (int64_t k = 0; k < count; ++k) {
    const auto& want = run.At(start + k * kFramePeriod).rgb;
    const auto& got = video.pictures[k];
    int wrong = 0;
    for (int i = 0; i < kScreenBytes; ++i)
      for (int ch = 0; ch < 3; ++ch) wrong += got[4 * i + 2 - ch] != want[3 * i + ch];
    ASSERT_EQ(wrong, 0) << "frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Spans, LosslessVideo,
                         ::testing::Values(LosslessCase{"TitleIntoWarp", 10.5, 12.5},
                                           LosslessCase{"Warp", 14.0, 16.0},
                                           LosslessCase{"Greets", 40.0, 41.5}),
                         [](const auto& p) { return std::string(p.param.name); });

// The part of the run from the start to the end of the intro is recorded whole: as many
// frames as the run showed, and as long.
TEST(LosslessVideoToTheEnd, AsManyFramesAsTheRunShowedAndAsLong) {
  ScratchFolder folder;
  RunSetup setup;
  setup.profile = FindProfile("instant");
  setup.show_from = FromMicroseconds(50'000'000);
  ASSERT_EQ(RecordTo(folder / "end.mkv", setup), 0);
  const RunResult run = RunIntro(setup);
  ASSERT_FALSE(run.stopped);
  const auto video = DecodeVideo(folder / "end.mkv", false);
  const Ticks start = RecordingStart(*setup.show_from);
  EXPECT_EQ(static_cast<int64_t>(video.times.size()),
            FramesBetween(start, run.end_time, 1 / kPeriod));
  EXPECT_NEAR(video.duration, Seconds(run.end_time - start), kPeriod);
}

// The failed memory check leaves "Low on memory" on the screen with no retrace after it: the
// recording goes on with that screen for two seconds more, and the exit code is the intro's.
TEST(LosslessVideoOfLowMemory, EndsOnTheLastScreenHeldForTwoSeconds) {
  ScratchFolder folder;
  ASSERT_EQ(RecordTo(folder / "low.mkv", LowMemory()), 4);
  const auto run = LowMemoryScreens();
  const auto video = DecodeVideo(folder / "low.mkv", true);
  const Ticks start = run.frames.front().time, end = run.result.end_time;
  // The first recorded frame at or after the end shows the screen, as do the 2 s from it.
  const int64_t first = FramesBetween(start, end, 1 / kPeriod);
  const int64_t held = FramesBetween(0, 2 * kTicksPerSecond, 1 / kPeriod);
  ASSERT_EQ(static_cast<int64_t>(video.pictures.size()), first + held);
  EXPECT_NEAR(video.duration - video.times[first], held * kPeriod, 1e-3);
  EXPECT_NEAR(held * kPeriod, 2.0, kPeriod);
  auto rgb_of = [](const std::vector<uint8_t>& bgr0) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(kScreenBytes) * 3);
    for (int i = 0; i < kScreenBytes; ++i)
      for (int ch = 0; ch < 3; ++ch) rgb[3 * i + ch] = bgr0[4 * i + 2 - ch];
    return rgb;
  };
  EXPECT_EQ(Differences(rgb_of(video.pictures[first - 1]), run.frames[run.frames.size() - 2].rgb),
            0u)
      << "the title up to the end";
  for (int64_t k = first; k < first + held; ++k)
    ASSERT_EQ(Differences(rgb_of(video.pictures[k]), run.frames.back().rgb), 0u) << "frame " << k;
}

struct LossyCase {
  const char* name;
  const char* file;
  std::optional<int> fps;
  std::optional<Size> size;
  Aspect aspect;
  int width, height;
  double from = 12.0, to = 13.5;  // seconds
  int threads = 0;                // --threads; 0: planned for the machine
};

void PrintTo(const LossyCase& c, std::ostream* os) {
  *os << c.name;
}

class LossyVideo : public ::testing::TestWithParam<LossyCase> {};

// MP4 and WebM: the size, rate and number of frames asked for, tagged BT.601 limited range,
// and pictures whose brightness is the frames' own.
TEST_P(LossyVideo, DecodesWithTheExpectedSizeRateAndFrames) {
  const LossyCase& c = GetParam();
  ScratchFolder folder;
  const RunSetup setup = Span(c.from, c.to);
  RecordSettings o;
  o.fps = c.fps;
  o.size = c.size;
  o.aspect = c.aspect;
  o.threads = c.threads;
  o.quiet = c.threads > 0;
  ASSERT_EQ(RecordTo(folder / c.file, setup, o), 0);
  const auto video = DecodeVideo(folder / c.file, true);
  EXPECT_EQ(video.width, c.width);
  EXPECT_EQ(video.height, c.height);
  EXPECT_EQ(video.format, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(video.colorspace, AVCOL_SPC_SMPTE170M);
  EXPECT_EQ(video.range, AVCOL_RANGE_MPEG);
  const FrameRate rate = c.fps ? FrameRate{*c.fps, 1} : kNativeFrameRate;
  const double fps = static_cast<double>(rate.num) / rate.den;
  EXPECT_NEAR(av_q2d(video.avg_frame_rate), fps, 1e-3);
  const Ticks start = RecordingStart(*setup.show_from);
  const int64_t count = FramesBetween(start, *setup.stop_at, fps);
  ASSERT_EQ(static_cast<int64_t>(video.pictures.size()), count);
  EXPECT_NEAR(video.duration, count / fps, 2e-3);

  // Each source pixel's centre lies well inside the pixels it became; their luma there is
  // the frame's (BT.601, limited range), give or take what the encoder lost.
  const auto run = RunHeadless(setup);
  const Placement place = PlacePicture({c.width, c.height}, c.aspect, true, 2);
  for (int64_t k : {int64_t{0}, count / 2, count - 1}) {
    const auto& rgb = run.At(start + RecordedFrameTime(rate, k)).rgb;
    const auto& luma = video.pictures[k];
    double error = 0;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        const uint8_t* p = &rgb[3 * (y * kScreenWidth + x)];
        const double want = 16 + (65.481 * p[0] + 128.553 * p[1] + 24.966 * p[2]) / 255;
        const int ox = place.x + static_cast<int>((x + 0.5) * place.w / kScreenWidth);
        const int oy = place.y + static_cast<int>((y + 0.5) * place.h / kScreenHeight);
        error += std::abs(luma[static_cast<std::size_t>(oy) * c.width + ox] - want);
      }
    EXPECT_LT(error / kScreenBytes, 4.0) << "frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LossyVideo,
    ::testing::Values(
        LossyCase{"Mp4Default", "a.mp4", {}, {}, Aspect::Vga, 960, 720},
        LossyCase{"Mp4At30SquarePixels", "b.mp4", 30, {}, Aspect::Square, 960, 600},
        LossyCase{"Mp4PillarBox", "c.mp4", 25, Size{640, 360}, Aspect::Vga, 640, 360},
        // Made in parts of two seconds, by encoders of their own.
        LossyCase{"Mp4InThreeParts", "d.mp4", 10, Size{640, 480}, Aspect::Vga, 640, 480, 9.0, 14.5},
        LossyCase{"WebmDefault", "e.webm", {}, {}, Aspect::Vga, 960, 720, 12.0, 13.0},
        // One encoder makes every part, going on from one to the next; the last part ends
        // the stream, also where the recording ends with a whole part (two of twenty frames).
        LossyCase{"Mp4InThreePartsByOneEncoder", "f.mp4", 10, Size{640, 480}, Aspect::Vga, 640, 480,
                  9.0, 14.5, 1},
        LossyCase{"Mp4InTwoWholePartsByOneEncoder", "g.mp4", 10, Size{640, 480}, Aspect::Vga, 640,
                  480, 10.0, 14.0, 1},
        LossyCase{"WebmInThreePartsByOneEncoder", "h.webm", 10, Size{640, 480}, Aspect::Vga, 640,
                  480, 9.0, 14.5, 1}),
    [](const auto& p) { return std::string(p.param.name); });

// The frames of a headless run as the machine showed them: indices and palette.
struct MachineFrame {
  Ticks time;
  std::vector<uint8_t> indices, palette;
};

std::vector<MachineFrame> MachineFrames(RunSetup setup) {
  struct Collect final : FrameSink {
    std::vector<MachineFrame> frames;
    void ShowFrame(const Frame& f) override {
      frames.push_back(
          {f.time, {f.indices, f.indices + kScreenBytes}, {f.palette, f.palette + kPaletteBytes}});
    }
  } collect;
  setup.sink = &collect;
  setup.show_from.reset();
  RunIntro(setup);
  return std::move(collect.frames);
}

const MachineFrame& FrameAt(const std::vector<MachineFrame>& frames, Ticks t) {
  auto it = std::upper_bound(frames.begin(), frames.end(), t,
                             [](Ticks time, const MachineFrame& f) { return time < f.time; });
  return *(it - 1);
}

// The whole recorded frame with the crt look: the look's picture at its place, black bars.
std::vector<uint32_t> CrtFrame(const MachineFrame& f, const Placement& place) {
  std::vector<uint32_t> out(static_cast<std::size_t>(place.width) * place.height, 0);
  CrtLook look(place.w, place.h);
  look.Draw(f.indices.data(), f.palette.data(),
            out.data() + static_cast<std::ptrdiff_t>(place.y) * place.width + place.x, place.width);
  return out;
}

struct CrtCase {
  const char* name;
  std::optional<Size> size;
  Aspect aspect;
  int width, height;
};

void PrintTo(const CrtCase& c, std::ostream* os) {
  *os << c.name;
}

class CrtVideo : public ::testing::TestWithParam<CrtCase> {};

// Matroska with the crt look holds exactly the look's drawing of each frame of the run (FFV1
// is lossless), with square pixels and black bars where the shape differs.
TEST_P(CrtVideo, LosslessHoldsTheLooksDrawingExactly) {
  const CrtCase& c = GetParam();
  ScratchFolder folder;
  const RunSetup setup = Span(13.0, 13.1);  // the warp: every frame its own
  RecordSettings o;
  o.crt_look = true;
  o.size = c.size;
  o.aspect = c.aspect;
  ASSERT_EQ(RecordTo(folder / "crt.mkv", setup, o), 0);
  const auto video = DecodeVideo(folder / "crt.mkv", true);
  ASSERT_EQ(video.width, c.width);
  ASSERT_EQ(video.height, c.height);
  EXPECT_EQ(video.format, AV_PIX_FMT_BGR0);
  EXPECT_EQ(video.sample_aspect_ratio.num, video.sample_aspect_ratio.den);
  const Ticks start = RecordingStart(*setup.show_from);
  const int64_t count = FramesBetween(start, *setup.stop_at, 1 / kPeriod);
  ASSERT_EQ(static_cast<int64_t>(video.pictures.size()), count);
  const auto frames = MachineFrames(setup);
  const Placement place = PlacePicture({c.width, c.height}, c.aspect, true, 1);
  for (int64_t k = 0; k < count; ++k) {
    const auto want = CrtFrame(FrameAt(frames, start + k * kFramePeriod), place);
    const uint8_t* got = video.pictures[k].data();
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
      for (int ch = 0; ch < 3; ++ch) wrong += got[4 * i + ch] != (want[i] >> (8 * ch) & 0xFF);
    ASSERT_EQ(wrong, 0u) << "frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CrtVideo,
                         ::testing::Values(CrtCase{"Default", {}, Aspect::Vga, 960, 720},
                                           CrtCase{"SquareLetterBox", Size{1600, 1200},
                                                   Aspect::Square, 1600, 1200},
                                           CrtCase{"SquareDefault", {}, Aspect::Square, 960, 600}),
                         [](const auto& p) { return std::string(p.param.name); });

// MP4 and WebM with the crt look: the look's drawing in BT.601 limited range, give or take
// what the encoder lost (the beam lines' sharp rows cost H.264 a little more).
TEST(CrtVideoLossy, ClosesToTheLooksDrawing) {
  for (const char* file : {"crt.mp4", "crt.webm"}) {
    SCOPED_TRACE(file);
    ScratchFolder folder;
    const RunSetup setup = Span(40.0, 40.1);
    RecordSettings o;
    o.crt_look = true;
    o.size = Size{1280, 960};
    ASSERT_EQ(RecordTo(folder / file, setup, o), 0);
    const auto video = DecodeVideo(folder / file, true);
    ASSERT_EQ(video.width, 1280);
    ASSERT_EQ(video.height, 960);
    EXPECT_EQ(video.format, AV_PIX_FMT_YUV420P);
    ASSERT_FALSE(video.pictures.empty());
    const auto frames = MachineFrames(setup);
    const Placement place = PlacePicture({1280, 960}, Aspect::Vga, true, 2);
    for (std::size_t k : {std::size_t{0}, video.pictures.size() - 1}) {
      const auto want = CrtFrame(FrameAt(frames, RecordingStart(*setup.show_from) +
                                                     static_cast<int64_t>(k) * kFramePeriod),
                                 place);
      const auto& luma = video.pictures[k];
      double error = 0;
      for (std::size_t i = 0; i < want.size(); ++i) {
        const uint32_t p = want[i];
        const double y =
            16 +
            (65.481 * (p >> 16 & 0xFF) + 128.553 * (p >> 8 & 0xFF) + 24.966 * (p & 0xFF)) / 255;
        error += std::abs(luma[i] - y);
      }
      EXPECT_LT(error / static_cast<double>(want.size()), 3.0) << "frame " << k;
    }
  }
}

}  // namespace
}  // namespace tatitati
