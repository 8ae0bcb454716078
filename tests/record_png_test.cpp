/*
 * Records runs to PNG files, reads them back with libpng and compares their pixels with the frames
 * of a separate headless run of the same setup. RecordTo writes into a scratch folder, ReadPng
 * decodes the result, and RecordingStart gives the time at which the matching frame is looked up
 * in the headless run. A plain file name yields one screenshot and a name with a number pattern
 * yields a sequence, so the tests check file names and counts as well as colours, size and pixel
 * shape.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "host/common/host_error.h"
#include "host/record/png_frames.h"
#include "record_test_support.h"

namespace tatitati {
namespace {

using testing::Differences;
using testing::LowMemory;
using testing::LowMemoryScreens;
using testing::RecordingStart;
using testing::RecordTo;
using testing::RunHeadless;
using testing::ScratchFolder;
using testing::Span;

// The pixels are held as RGB triples, row by row, even when the file is indexed; pixels_per_unit
// stays empty when the file has no pHYs chunk.
struct PngFile {
  int width = 0, height = 0;
  bool indexed = false;
  std::vector<uint8_t> rgb;
  std::optional<std::pair<uint32_t, uint32_t>> pixels_per_unit;  // pHYs: across, down
};

// PNG stores its integers most significant byte first: 00 00 06 40 gives 1600. Widening before the
// shift keeps a high first byte out of int's sign bit.
uint32_t BigEndian(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A file that cannot be opened is recorded as a failure and comes back as an empty 0 x 0 picture,
// so callers that index the pixels assert the size first.
PngFile ReadPng(const std::string& path) {
  PngFile png;
  png_image image;
  // libpng's simplified API needs the structure zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path << ": " << image.message;
    return png;
  }
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  // Must be read before the next line replaces the file's own format with the one asked for.
  png.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  image.format = PNG_FORMAT_RGB;
  // The size macro depends on the format, so it comes after the change to RGB: 320 x 200 takes
  // 192000 bytes.
  png.rgb.resize(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) << image.message;
  // The pixel shape, from the chunk itself.
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // Chunks follow the 8-byte signature, each made of a 4-byte length, a 4-byte type, the data and
  // a 4-byte CRC. IHDR, with 13 bytes of data, starts at 8, so the next chunk starts at 8 + 12 +
  // 13 = 33.
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const uint32_t length = BigEndian(&bytes[at]);
    if (std::memcmp(&bytes[at + 4], "pHYs", 4) == 0 && length == 9)
      png.pixels_per_unit.emplace(BigEndian(&bytes[at + 8]), BigEndian(&bytes[at + 12]));
    at += 12 + length;
  }
  return png;
}

// Native: the 320 x 200 frame itself, marked with its pixel shape.
RecordSettings Native() {
  RecordSettings o;
  o.size = Size{kScreenWidth, kScreenHeight};
  return o;
}

// By default a screenshot shows each VGA pixel as 5 x 6 pixels, in the frame's own colours: the
// picture any viewer shows at 4:3.
TEST(PngScreenshot, ByDefaultIsEachPixelFiveBySixInItsOwnPalette) {
  ScratchFolder folder;
  const RunSetup setup = Span(15.25, 20.0);
  ASSERT_EQ(RecordTo(folder / "shot.png", setup), 0);
  const PngFile png = ReadPng(folder / "shot.png");
  ASSERT_EQ(png.width, 1600);
  ASSERT_EQ(png.height, 1200);
  EXPECT_TRUE(png.indexed);
  EXPECT_FALSE(png.pixels_per_unit);
  RunSetup until = setup;
  // One tick past the wanted frame's time, so the run reaches that frame and goes hardly any
  // further.
  until.stop_at = RecordingStart(*setup.show_from) + 1;
  const auto run = RunHeadless(until);
  const auto& frame = run.At(RecordingStart(*setup.show_from)).rgb;
  // Mismatches are counted and checked once, as a check for each of the 5.76 million bytes would
  // flood the output.
  std::size_t wrong = 0;
  for (int y = 0; y < 1200; ++y)
    for (int x = 0; x < 1600; ++x)
      for (int c = 0; c < 3; ++c)
        wrong += png.rgb[(y * 1600 + x) * 3 + c] != frame[((y / 6) * kScreenWidth + x / 5) * 3 + c];
  EXPECT_EQ(wrong, 0u);
}

// The frame --from stands for: the first whose retrace is at or after it.
TEST(PngScreenshot, IsTheFrameFromStandsForInItsOwnPaletteAndShape) {
  for (const double at : {3.0, 15.25, 40.0}) {
    SCOPED_TRACE(at);
    ScratchFolder folder;
    const RunSetup setup = Span(at, at + 60);
    ASSERT_EQ(RecordTo(folder / "shot.png", setup, Native()), 0);
    const PngFile png = ReadPng(folder / "shot.png");
    EXPECT_EQ(png.width, kScreenWidth);
    EXPECT_EQ(png.height, kScreenHeight);
    EXPECT_TRUE(png.indexed);
    // Six pixels across and five down per unit: each pixel 1.2 times as tall as wide.
    EXPECT_EQ(png.pixels_per_unit, std::make_pair(6u, 5u));
    RunSetup until = setup;
    until.stop_at = RecordingStart(*setup.show_from) + 1;
    EXPECT_EQ(Differences(png.rgb, RunHeadless(until).At(RecordingStart(*setup.show_from)).rgb),
              0u);
    // The span is 60 seconds long, yet a name without a pattern leaves a single file.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"shot.png"});
  }
}

TEST(PngScreenshot, ScaledIsSharpRgbWithSquarePixels) {
  ScratchFolder folder;
  const RunSetup setup = Span(15.0, 16.0);
  RecordSettings o;
  o.size = Size{640, 480};
  ASSERT_EQ(RecordTo(folder / "big.png", setup, o), 0);
  const PngFile png = ReadPng(folder / "big.png");
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 480);
  EXPECT_FALSE(png.pixels_per_unit);
  const auto run = RunHeadless(setup);
  const auto& frame = run.At(RecordingStart(*setup.show_from)).rgb;
  int wrong = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // Samples the source at the centre of each output pixel, in integers. Rows grow by 2.4: y =
      // 1 gives 600 / 960 = 0 and y = 2 gives 1000 / 960 = 1, so source row 0 fills two rows and
      // source row 1 fills three.
      const int sx = (2 * x + 1) * 320 / 1280, sy = (2 * y + 1) * 200 / 960;
      wrong += std::memcmp(&png.rgb[3 * (y * 640 + x)], &frame[3 * (sy * 320 + sx)], 3) != 0;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(PngFrames, AFileForEveryFrameNumberedFromZero) {
  ScratchFolder folder;
  // 7.0 frame periods, 7 retraces in it: a frame from each.
  const RunSetup setup = Span(13.0, 13.1);
  ASSERT_EQ(RecordTo(folder / "warp-%03d.png", setup, Native()), 0);
  const Ticks start = RecordingStart(*setup.show_from);
  std::vector<std::string> names;
  // The end of the span is exclusive: a frame starting exactly at stop_at gets no file.
  for (int k = 0; start + k * kFramePeriod < *setup.stop_at; ++k)
    names.push_back(*FrameFileName("warp-%03d.png", k));
  EXPECT_EQ(names.size(), 7u);
  EXPECT_EQ(folder.Names(), names);
  const auto run = RunHeadless(setup);
  for (std::size_t k = 0; k < names.size(); ++k)
    EXPECT_EQ(Differences(ReadPng(folder / names[k]).rgb,
                          run.At(start + static_cast<Ticks>(k) * kFramePeriod).rgb),
              0u)
        << names[k];
}

// The screen a failed memory check leaves ends a sequence, and is the screenshot of any time
// from the run's end until it has been shown two seconds.
TEST(PngOfLowMemory, TheLastScreenEndsTheFramesAndIsTheScreenshotAfterTheEnd) {
  const auto run = LowMemoryScreens();
  const auto& last = run.frames.back().rgb;
  {
    ScratchFolder folder;
    // The run's failure shows in the exit code 4, but the pictures are still written.
    ASSERT_EQ(RecordTo(folder / "f%d.png", LowMemory(11.0), Native()), 4);
    const Ticks start = RecordingStart(FromMicroseconds(11'000'000));
    // Both divisions round up: the frames that start before the run's end, then those needed to
    // cover two seconds of the last screen. At about 70.09 frames a second, two seconds are 140.17
    // periods, so 141 frames.
    const int64_t count = (run.result.end_time - start + kFramePeriod - 1) / kFramePeriod +
                          (2 * kTicksPerSecond + kFramePeriod - 1) / kFramePeriod;
    ASSERT_EQ(static_cast<int64_t>(folder.Names().size()), count);
    EXPECT_EQ(Differences(ReadPng(folder / *FrameFileName("f%d.png", count - 1)).rgb, last), 0u);
  }
  // The end itself and 1.9 seconds later, both inside the two seconds the last screen is shown.
  for (const Ticks at : {run.result.end_time, run.result.end_time + 19 * kTicksPerSecond / 10}) {
    SCOPED_TRACE(at);
    ScratchFolder folder;
    RunSetup setup = LowMemory();
    setup.show_from = at;
    ASSERT_EQ(RecordTo(folder / "shot.png", setup, Native()), 4);
    EXPECT_EQ(Differences(ReadPng(folder / "shot.png").rgb, last), 0u);
  }
}

// A name without a pattern gives no value, which marks a single picture; %% stands for a plain
// percent sign, and a width pads with spaces unless it starts with 0.
TEST(PngFrames, NamesFromPatterns) {
  EXPECT_EQ(FrameFileName("shot.png", 3), std::nullopt);
  EXPECT_EQ(FrameFileName("f%d.png", 12), "f12.png");
  EXPECT_EQ(FrameFileName("f%05d.png", 12), "f00012.png");
  EXPECT_EQ(FrameFileName("100%%-%3d.png", 7), "100%-  7.png");
  // Two numbers, a conversion other than d, and a percent sign with no valid conversion after it
  // are all refused.
  for (const char* bad : {"f%d%d.png", "f%s.png", "f%.png", "%"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(FrameFileName(bad, 0), HostError);
  }
}

}  // namespace
}  // namespace tatitati
