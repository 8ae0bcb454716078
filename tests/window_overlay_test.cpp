#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/window/overlay.h"
#include "machine/font.h"
#include "run/viewer.h"

namespace tatitati {
namespace {

// Long overlay lines go on below, indented under their second column: nothing is cut at the
// picture's edge, and a line that fits stays as it is.
TEST(WindowOverlay, LinesWrapUnderTheirSecondColumn) {
  using Lines = std::vector<std::string>;
  const struct {
    Lines in;
    int columns;
    Lines out;
  } cases[] = {
      {{"title   0:01.000"}, 38, {"title   0:01.000"}},
      {{"PgDn, PgUp  next / previous scene"},
       24,
       {"PgDn, PgUp  next /", "            previous", "            scene"}},
      {{"saved a/very/long/name.png"}, 12, {"saved", "  a/very/lon", "  g/name.png"}},
      {{"", "a b"}, 38, {"", "a b"}},
  };
  for (const auto& c : cases) {
    const Lines out = WrapOverlayLines(c.in, c.columns);
    EXPECT_EQ(out, c.out) << c.in[0];
    for (const std::string& line : out) EXPECT_LE(static_cast<int>(line.size()), c.columns);
  }
  // The whole help at the narrowest picture, 320 pixels: 38 characters.
  for (const std::string& line : WrapOverlayLines(KeyHelpLines(), 38)) EXPECT_LE(line.size(), 38u);
}

// The box's pixels are the font's glyphs at the whole step, white on the dimmed box, each line
// 10 font rows below the one before; the box is as wide as the longest line after wrapping.
TEST(WindowOverlay, DrawsTheFontsGlyphsAtTheStepOnTheBox) {
  for (const int step : {1, 3}) {
    SCOPED_TRACE(step);
    const std::vector<std::string> lines = {"Ag", "", "a b c"};
    std::vector<uint32_t> pixels;
    std::vector<int> sources;
    const Size size = DrawOverlayText(lines, step, 4, pixels, &sources);
    const std::vector<std::string> wrapped = WrapOverlayLines(lines, 4);
    ASSERT_EQ(wrapped, (std::vector<std::string>{"Ag", "", "a b", "  c"}));
    EXPECT_EQ(sources, (std::vector<int>{0, 1, 2, 2}));  // each row's line, for a click
    EXPECT_EQ(size.width, (3 * kOverlayGlyph + 2 * kOverlayMargin) * step);
    EXPECT_EQ(size.height, (4 * kOverlayLineHeight - 2 + 2 * kOverlayMargin) * step);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(size.width) * size.height);
    int wrong = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const int fx = x / step - kOverlayMargin, fy = y / step - kOverlayMargin;
        const int line = fy / kOverlayLineHeight, row = fy % kOverlayLineHeight;
        const int column = fx / kOverlayGlyph;
        bool ink = false;
        if (fx >= 0 && fy >= 0 && line < 4 && row < kOverlayGlyph &&
            column < static_cast<int>(wrapped[line].size()))
          ink = FontGlyph(static_cast<uint8_t>(wrapped[line][column]))[row] &
                (0x80 >> (fx % kOverlayGlyph));
        wrong +=
            pixels[static_cast<size_t>(y) * size.width + x] != (ink ? kOverlayText : kOverlayBox);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  std::vector<uint32_t> none{1, 2};
  EXPECT_EQ(DrawOverlayText({}, 2, 38, none), Size{});
  EXPECT_TRUE(none.empty());
}

// The step grows by whole numbers with the picture; the columns fill the inset box.
TEST(WindowOverlay, StepAndColumnsFollowThePicturesWidth) {
  EXPECT_EQ(OverlayStep(320), 1);
  EXPECT_EQ(OverlayStep(1279), 1);
  EXPECT_EQ(OverlayStep(1280), 2);
  EXPECT_EQ(OverlayStep(2880), 4);
  EXPECT_EQ(OverlayColumns(320, 1), 38);
  EXPECT_EQ(OverlayColumns(1600, 2), 98);
}

}  // namespace
}  // namespace tatitati
