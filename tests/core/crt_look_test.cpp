#include "look/crt_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "machine/display.h"

namespace tatitati {
namespace {

// The look's formula in double precision, straight from its description, for one output pixel.
struct Reference {
  const std::vector<uint8_t>& indices;
  const std::vector<uint8_t>& palette6;
  int w, h;

  static double Linear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  static double Srgb(double l) {
    return (l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055) * 255;
  }
  static double Profile(double d, double l) {
    const double s = CrtLook::kLineWidth + CrtLook::kBloom * l;
    return std::exp(-(d / s) * (d / s) / 2);
  }
  static double Mean(double l) {  // the profile's mean over a line, by a fine sum
    double sum = 0;
    for (int i = 0; i < 10000; ++i) sum += Profile((i + 0.5) / 10000 - 0.5, l);
    return sum / 10000;
  }

  double At(int x, int y, int c) const {
    const double u = (x + 0.5) * kScreenWidth / w;
    const int first = std::clamp(static_cast<int>(u) - 1, 0, kScreenWidth - 3);
    const double v = (y + 0.5) * 400 / h;
    const int line = std::min(static_cast<int>(v), 399);
    const uint8_t* row = indices.data() + (line / 2) * kScreenWidth;
    double weight[3], sum = 0, l = 0;
    for (int k = 0; k < 3; ++k) {
      const double t = (first + k + 0.5 - u) / CrtLook::kBeamWidth;
      sum += weight[k] = std::exp(-t * t / 2);
    }
    for (int k = 0; k < 3; ++k) {
      const int c6 = palette6[3 * row[first + k] + c];
      l += weight[k] / sum * Linear(((c6 << 2) | (c6 >> 4)) / 255.0);
    }
    const double d = v - (line + 0.5);
    return Srgb(std::min(1.0, l * Profile(d, l) / Mean(l)));
  }
};

struct Picture {
  std::vector<uint8_t> indices = std::vector<uint8_t>(kScreenBytes, 0);
  std::vector<uint8_t> palette6 = std::vector<uint8_t>(kPaletteBytes, 0);
};

std::vector<uint32_t> Draw(const Picture& p, int w, int h) {
  CrtLook look(w, h);
  std::vector<uint32_t> out(static_cast<std::size_t>(w) * h);
  look.Draw(p.indices.data(), p.palette6.data(), out.data(), w);
  return out;
}

int Component(uint32_t pixel, int c) {
  return static_cast<int>(pixel >> (16 - 8 * c) & 0xFF);
}

// Small frames through the look agree with the formula to within the rounding of its tables,
// everywhere the frame's features reach.
TEST(CrtLook, FollowsItsFormula) {
  struct Case {
    const char* name;
    Picture picture;
    int w, h;
    int x0, x1, y0, y1;  // the output region to compare
  };
  Picture white_dot;
  white_dot.palette6[3] = white_dot.palette6[4] = white_dot.palette6[5] = 63;
  white_dot.indices[100 * kScreenWidth + 160] = 1;
  Picture two_colours;
  two_colours.palette6 = std::vector<uint8_t>(kPaletteBytes, 0);
  two_colours.palette6[3] = 63;                                        // 1: red
  two_colours.palette6[6 + 1] = 42, two_colours.palette6[6 + 2] = 21;  // 2: green-blue
  for (int x = 0; x < kScreenWidth; ++x)
    two_colours.indices[50 * kScreenWidth + x] = x < 160 ? 1 : 2;

  Picture edge_dots;
  edge_dots.palette6[3] = edge_dots.palette6[4] = edge_dots.palette6[5] = 63;
  edge_dots.indices[100 * kScreenWidth] = edge_dots.indices[100 * kScreenWidth + 319] = 1;

  const Case cases[] = {
      {"one white pixel, 5 x 6", white_dot, 1600, 1200, 795, 810, 595, 612},
      {"white pixels at both edges, odd width, 3.5 rows a row", edge_dots, 1001, 701, 985, 1001,
       344, 358},
      {"white pixels at both edges, the left one", edge_dots, 1001, 701, 0, 12, 344, 358},
      {"one white pixel, 4:3 at 1280 x 960", white_dot, 1280, 960, 633, 649, 474, 490},
      {"one white pixel, no whole multiple", white_dot, 1000, 750, 493, 510, 368, 386},
      {"a row of two colours", two_colours, 1280, 960, 630, 650, 238, 246},
      {"a row of two colours, 3 rows a row", two_colours, 960, 600, 470, 490, 147, 155},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = Draw(c.picture, c.w, c.h);
    const Reference ref{c.picture.indices, c.picture.palette6, c.w, c.h};
    int worst = 0;
    for (int y = c.y0; y < c.y1; ++y)
      for (int x = c.x0; x < c.x1; ++x)
        for (int k = 0; k < 3; ++k) {
          const double want = ref.At(x, y, k);
          const int got = Component(out[static_cast<std::size_t>(y) * c.w + x], k);
          worst = std::max(worst, static_cast<int>(std::lround(std::abs(got - want))));
          ASSERT_LE(std::abs(got - want), 3.0) << x << ", " << y << " component " << k;
        }
    RecordProperty(c.name, worst);
  }
}

// The scan lines: the picture's rows are drawn as two lines each with darker gaps, and a black
// frame stays black.
TEST(CrtLook, DrawsTwoBeamLinesARowWithGapsAndKeepsBlackBlack) {
  Picture grey;
  for (int c = 0; c < 3; ++c) grey.palette6[3 + c] = 32;
  std::fill(grey.indices.begin(), grey.indices.end(), 1);
  const auto out = Draw(grey, 1600, 1200);
  // 1200 rows show 400 lines of 3 rows: the middle row of each is the brightest.
  for (int line = 0; line < 400; ++line) {
    const int top = Component(out[(3 * line) * 1600 + 800], 0);
    const int middle = Component(out[(3 * line + 1) * 1600 + 800], 0);
    ASSERT_GT(middle, top) << "line " << line;
  }
  const auto black = Draw(Picture{}, 1280, 960);
  EXPECT_TRUE(std::all_of(black.begin(), black.end(), [](uint32_t p) { return p == 0; }));
}

// Mixed in linear light, a flat picture keeps its sharp brightness on average.
TEST(CrtLook, KeepsTheMeanBrightness) {
  for (const int level : {16, 32, 48, 63}) {
    SCOPED_TRACE(level);
    Picture flat;
    for (int c = 0; c < 3; ++c) flat.palette6[3 + c] = static_cast<uint8_t>(level);
    std::fill(flat.indices.begin(), flat.indices.end(), 1);
    const auto out = Draw(flat, 1280, 960);
    double mean = 0;
    for (uint32_t p : out) mean += Reference::Linear(Component(p, 1) / 255.0);
    mean /= static_cast<double>(out.size());
    const double sharp = Reference::Linear(((level << 2) | (level >> 4)) / 255.0);
    EXPECT_NEAR(mean / sharp, 1.0, 0.15);
  }
}

// Drawing only some source rows, into rows wider than the picture, or as RGBA bytes, gives the
// same pixels as drawing them all, and touches nothing else; at sizes whose source rows have
// three to seven output rows, and odd widths.
TEST(CrtLook, DrawsTheSamePixelsWhateverRowsLayoutAndStride) {
  Picture p;
  for (int i = 0; i < kPaletteBytes; ++i) p.palette6[i] = static_cast<uint8_t>(i * 37 % 64);
  for (int i = 0; i < kScreenBytes; ++i) p.indices[i] = static_cast<uint8_t>(i * 13 + i / 320);
  bool marked[kScreenHeight];
  for (int r = 0; r < kScreenHeight; ++r) marked[r] = r % 3 != 1;
  for (const auto& [w, h] : {std::pair{1001, 701}, {960, 600}, {1280, 960}, {1921, 1400}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    const auto whole = Draw(p, w, h);
    CrtLook look(w, h);
    const int stride = w + 5;
    constexpr uint32_t kUntouched = 0x12345678;
    std::vector<uint32_t> part(static_cast<std::size_t>(stride) * h, kUntouched);
    std::vector<uint32_t> rgba(static_cast<std::size_t>(w) * h);
    look.Draw(p.indices.data(), p.palette6.data(), part.data(), stride, kXrgb, marked);
    look.Draw(p.indices.data(), p.palette6.data(), rgba.data(), w, kRgbaBytes);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < stride; ++x) {
        const uint32_t got = part[static_cast<std::size_t>(y) * stride + x];
        if (x >= w || !marked[look.source_row(y)]) {
          ASSERT_EQ(got, kUntouched) << x << ", " << y;
          continue;
        }
        const uint32_t want = whole[static_cast<std::size_t>(y) * w + x];
        ASSERT_EQ(got, want) << x << ", " << y;
        const uint32_t swapped =
            0xFF000000u | (want & 0xFF) << 16 | (want & 0xFF00) | (want >> 16 & 0xFF);
        ASSERT_EQ(rgba[static_cast<std::size_t>(y) * w + x], swapped) << x << ", " << y;
      }
  }
}

TEST(CrtLook, NeedsThreeOutputRowsASourceRow) {
  EXPECT_FALSE(CrtLook::Fits(599));
  EXPECT_TRUE(CrtLook::Fits(600));
}

}  // namespace
}  // namespace tatitati
