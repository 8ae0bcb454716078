#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include "host/record/gif.h"
#include "host/record/scale.h"
#include "host/record/timeline.h"
#include "record_test_support.h"

namespace tatitati {
namespace {

using testing::DecodeVideo;
using testing::Differences;
using testing::LowMemory;
using testing::LowMemoryScreens;
using testing::RecordingStart;
using testing::RecordTo;
using testing::RgbOf;
using testing::RunHeadless;
using testing::ScratchFolder;
using testing::Span;

// What a GIF file says, walked block by block.
struct GifFile {
  int width = 0, height = 0;
  bool loops = false;
  struct Image {
    int delay;  // hundredths of a second
    int x, y, w, h;
    int colours;  // of its local table; 0 if none
  };
  std::vector<Image> images;
  int total_delay() const {
    int sum = 0;
    for (const Image& i : images) sum += i.delay;
    return sum;
  }
};

GifFile ReadGif(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  GifFile gif;
  EXPECT_GE(b.size(), 14u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF89a");
  auto word = [&](std::size_t at) { return b.at(at) | b.at(at + 1) << 8; };
  gif.width = word(6);
  gif.height = word(8);
  std::size_t i = 13;
  if (b[10] & 0x80) i += 3u << ((b[10] & 7) + 1);
  auto skip_blocks = [&] {
    while (b.at(i) != 0) i += b[i] + 1u;
    ++i;
  };
  int delay = -1;
  for (;;) {
    const uint8_t kind = b.at(i);
    if (kind == 0x3B) break;
    if (kind == 0x21) {
      const uint8_t label = b.at(i + 1);
      if (label == 0xF9) delay = word(i + 4);
      if (label == 0xFF && std::string(b.begin() + i + 3, b.begin() + i + 14) == "NETSCAPE2.0")
        gif.loops = true;
      i += 2;
      skip_blocks();
    } else {
      EXPECT_EQ(kind, 0x2C) << "at byte " << i;
      if (kind != 0x2C) break;
      GifFile::Image image{delay, word(i + 1), word(i + 3), word(i + 5), word(i + 7), 0};
      const uint8_t flags = b.at(i + 9);
      i += 10;
      if (flags & 0x80) {
        image.colours = 2 << (flags & 7);
        i += 3u * image.colours;
      }
      ++i;  // the LZW code size
      skip_blocks();
      gif.images.push_back(image);
      delay = -1;
    }
  }
  return gif;
}

// The picture a GIF shows for each of its images, from FFmpeg's decoder (which puts each
// image on the canvas the ones before left), as 8-bit RGB.
std::vector<std::vector<uint8_t>> DecodeGif(const std::string& path) {
  std::vector<std::vector<uint8_t>> pictures;
  const auto video = DecodeVideo(path, true);
  EXPECT_EQ(video.format, AV_PIX_FMT_BGRA);
  for (const auto& bgra : video.pictures) {
    std::vector<uint8_t> rgb(bgra.size() / 4 * 3);
    for (std::size_t p = 0; p < bgra.size() / 4; ++p)
      for (int c = 0; c < 3; ++c) rgb[3 * p + c] = bgra[4 * p + 2 - c];
    pictures.push_back(std::move(rgb));
  }
  return pictures;
}

// A 320 x 200 RGB frame scaled to w x h by nearest neighbour, as a GIF shows it.
std::vector<uint8_t> Scaled(const std::vector<uint8_t>& rgb, int w, int h) {
  std::vector<uint8_t> out(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = (2 * x + 1) * kScreenWidth / (2 * w),
                sy = (2 * y + 1) * kScreenHeight / (2 * h);
      for (int c = 0; c < 3; ++c)
        out[3 * (static_cast<std::size_t>(y) * w + x) + c] = rgb[3 * (sy * kScreenWidth + sx) + c];
    }
  return out;
}

struct RunCase {
  const char* name;
  double from, to;
  std::optional<int> fps;
  std::optional<Size> size;
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class GifOfRun : public ::testing::TestWithParam<RunCase> {};

// The delays add up to the run's length, none is below 20 ms, and each image shows, in its
// frame's exact colours, the frame of the run due when it starts.
TEST_P(GifOfRun, KeepsTheRunsLengthAndShowsEachFrameDueExactly) {
  const RunCase& c = GetParam();
  ScratchFolder folder;
  const RunSetup setup = Span(c.from, c.to);
  RecordSettings o;
  o.fps = c.fps;
  o.size = c.size;
  ASSERT_EQ(RecordTo(folder / "run.gif", setup, o), 0);
  const GifFile gif = ReadGif(folder / "run.gif");
  const int w = c.size ? c.size->width : 640, h = c.size ? c.size->height : 480;
  EXPECT_EQ(gif.width, w);
  EXPECT_EQ(gif.height, h);
  EXPECT_TRUE(gif.loops);
  ASSERT_FALSE(gif.images.empty());
  EXPECT_NEAR(gif.total_delay() * 10.0, (c.to - c.from) * 1000, 10.0);
  for (const auto& image : gif.images) {
    EXPECT_GE(image.delay, 2);
    EXPECT_GT(image.colours, 0) << "each image has its own colours";
  }

  const auto run = RunHeadless(setup);
  const auto pictures = DecodeGif(folder / "run.gif");
  ASSERT_EQ(pictures.size(), gif.images.size());
  // Image i starts at the step of the recording's rate whose time, in hundredths, its delays
  // reach.
  const FrameRate rate{std::min(c.fps.value_or(50), 50), 1};
  int64_t step = 0, hundredths = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    auto step_hundredths = [&] {
      return (RecordedFrameTime(rate, step) * 100 + kTicksPerSecond / 2) / kTicksPerSecond;
    };
    while (step_hundredths() < hundredths) ++step;
    ASSERT_EQ(step_hundredths(), hundredths) << "image " << i << " starts between steps";
    const Ticks at = RecordingStart(*setup.show_from) + RecordedFrameTime(rate, step);
    ASSERT_EQ(Differences(pictures[i], Scaled(run.At(at).rgb, w, h)), 0u) << "image " << i;
    // Each image lasts until the next frame of the run that looks different.
    if (i + 1 < pictures.size()) {
      EXPECT_NE(Differences(pictures[i], pictures[i + 1]), 0u);
    }
    hundredths += gif.images[i].delay;
  }
}

INSTANTIATE_TEST_SUITE_P(Spans, GifOfRun,
                         ::testing::Values(RunCase{"Warp", 13.0, 14.5, {}, {}},
                                           RunCase{"TitleHoldAndFade", 9.5, 12.0, 20,
                                                   Size{320, 240}},
                                           RunCase{"Greets", 44.0, 45.0, 30, Size{400, 300}}),
                         [](const auto& p) { return std::string(p.param.name); });

// The screen a failed memory check leaves is the last image, shown for two seconds; the one
// before is the title under it.
TEST(GifOfLowMemory, EndsOnTheLastScreenForTwoSeconds) {
  ScratchFolder folder;
  RecordSettings o;
  o.size = Size{320, 200};
  ASSERT_EQ(RecordTo(folder / "low.gif", LowMemory(10.0), o), 4);
  const GifFile gif = ReadGif(folder / "low.gif");
  ASSERT_GE(gif.images.size(), 2u);
  EXPECT_EQ(gif.images.back().delay, 200);
  const auto run = LowMemoryScreens();
  const auto pictures = DecodeGif(folder / "low.gif");
  ASSERT_EQ(pictures.size(), gif.images.size());
  EXPECT_EQ(Differences(pictures.back(), run.frames.back().rgb), 0u);
  // Up to the first step at or after the end, the run as it was; then the 2 s.
  const FrameRate rate{50, 1};
  const Ticks start = RecordingStart(FromMicroseconds(10'000'000));
  int64_t first = 0;
  while (start + RecordedFrameTime(rate, first) < run.result.end_time) ++first;
  EXPECT_EQ(Differences(pictures[pictures.size() - 2],
                        run.At(start + RecordedFrameTime(rate, first - 1)).rgb),
            0u);
  EXPECT_EQ(gif.total_delay(), first * 2 + 200);
}

// Frames made here, handed to the writer at 50 a second.
struct Frames {
  std::vector<std::vector<uint8_t>> indices;
  std::vector<std::vector<uint8_t>> palettes;
  void Add(std::vector<uint8_t> i, std::vector<uint8_t> p) {
    indices.push_back(std::move(i));
    palettes.push_back(std::move(p));
  }
};

GifFile WriteGif(const std::string& path, const Frames& frames, Ticks length, Size size) {
  const Placement place = PlacePicture(size, Aspect::Square, false, 1);
  {
    auto writer = MakeGifWriter(place, path, false);
    for (std::size_t k = 0; k < frames.indices.size(); ++k)
      writer->Add({frames.indices[k].data(), frames.palettes[k].data(), static_cast<int64_t>(k),
                   RecordedFrameTime({50, 1}, static_cast<int64_t>(k)), false});
    writer->Finish(length);
    writer->Commit();
  }
  return ReadGif(path);
}

std::vector<uint8_t> Fill(uint8_t index) {
  return std::vector<uint8_t>(kScreenBytes, index);
}

std::vector<uint8_t> Grey() {
  std::vector<uint8_t> p(kPaletteBytes);
  for (int i = 0; i < kPaletteBytes; ++i) p[i] = static_cast<uint8_t>((i / 3) % 64);
  return p;
}

TEST(GifWriter, NoiseInAllColoursSurvivesTheCompression) {
  // Random pixels fill the code table again and again: it must be cleared at the right code.
  std::mt19937 random(7);
  Frames frames;
  std::vector<uint8_t> palette(kPaletteBytes);
  for (auto& c : palette) c = static_cast<uint8_t>(random() % 64);
  for (int k = 0; k < 3; ++k) {
    std::vector<uint8_t> noise(kScreenBytes);
    for (auto& v : noise) v = static_cast<uint8_t>(random() % (k == 2 ? 3 : 256));
    frames.Add(noise, palette);
  }
  ScratchFolder folder;
  const GifFile gif = WriteGif(folder / "noise.gif", frames, FromMicroseconds(60'000), {320, 200});
  const auto pictures = DecodeGif(folder / "noise.gif");
  ASSERT_EQ(pictures.size(), 3u);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(Differences(pictures[k], RgbOf(frames.indices[k].data(), palette.data())), 0u) << k;
  EXPECT_EQ(gif.images[2].colours, 4) << "a table just as large as the colours used";
}

TEST(GifWriter, StoresOnlyTheChangedPartAndMergesRepeats) {
  Frames frames;
  const auto grey = Grey();
  frames.Add(Fill(1), grey);
  frames.Add(Fill(1), grey);  // the same: the first lasts longer
  auto dot = Fill(1);
  dot[50 * kScreenWidth + 100] = 200;
  dot[60 * kScreenWidth + 110] = 201;
  frames.Add(dot, grey);
  // The same colours through other indices of another palette: no change either.
  auto other = grey;
  other[3 * 9] = other[3 * 9 + 1] = other[3 * 9 + 2] = 1;
  auto moved = dot;
  for (auto& v : moved) v = v == 1 ? 9 : v;
  frames.Add(moved, other);
  ScratchFolder folder;
  const GifFile gif = WriteGif(folder / "dot.gif", frames, FromMicroseconds(100'000), {640, 400});
  ASSERT_EQ(gif.images.size(), 2u);
  EXPECT_EQ(gif.images[0].delay, 4);
  EXPECT_EQ(gif.images[1].delay, 6);
  const auto& part = gif.images[1];
  EXPECT_EQ(part.x, 200);
  EXPECT_EQ(part.y, 100);
  EXPECT_EQ(part.w, 22);
  EXPECT_EQ(part.h, 22);
  EXPECT_EQ(Differences(DecodeGif(folder / "dot.gif").back(),
                        Scaled(RgbOf(dot.data(), grey.data()), 640, 400)),
            0u);
}

TEST(GifWriter, ALastImageTooShortToShowGivesItsTimeToTheOneBefore) {
  Frames frames;
  frames.Add(Fill(1), Grey());
  frames.Add(Fill(2), Grey());
  ScratchFolder folder;
  // The second frame starts at 20 ms and the recording ends 8 ms later: the GIF lasts 30 ms.
  const GifFile gif = WriteGif(folder / "short.gif", frames, FromMicroseconds(28'000), {320, 200});
  ASSERT_EQ(gif.images.size(), 1u);
  EXPECT_EQ(gif.images[0].delay, 3);
}

}  // namespace
}  // namespace tatitati
