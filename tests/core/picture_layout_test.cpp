/*
 * Checks the arithmetic that sizes the window and places the picture in it, by tables of areas and
 * expected numbers. DefaultWindowSize picks a starting size from the screen, and LayOutPicture
 * fits the picture into whatever area there is, centring it between bars. Both keep the shape the
 * aspect asks for, 4:3 for Vga and 320 x 200 for Square.
 */
#include "run/picture_layout.h"

#include <gtest/gtest.h>

#include <optional>

namespace tatitati {
namespace {

// One step is 320 x 240 for Vga and 320 x 200 for Square. On 1920 x 1080 Vga fits 1080 / 240 = 4
// whole times, giving 1280 x 960, and Square 1080 / 200 = 5 times, giving 1600 x 1000.
TEST(PictureLayout, DefaultSizeIsTheLargestWholeMultipleThatFits) {
  struct Case {
    Size screen;
    Aspect aspect;
    // Empty means the size is worked out from the screen. A given scale is used even if the result
    // is larger than the screen, as 7 is here.
    std::optional<int> scale;
    Size expected;
  };
  for (const Case& c : {
           Case{{1920, 1080}, Aspect::Vga, {}, {1280, 960}},
           Case{{1920, 1040}, Aspect::Vga, {}, {1280, 960}},
           Case{{1366, 768}, Aspect::Vga, {}, {960, 720}},
           Case{{1280, 1024}, Aspect::Vga, {}, {1280, 960}},
           Case{{3840, 2160}, Aspect::Vga, {}, {2880, 2160}},
           Case{{1920, 1080}, Aspect::Square, {}, {1600, 1000}},
           Case{{300, 200}, Aspect::Vga, {}, {320, 240}},  // at least once
           Case{{1920, 1080}, Aspect::Vga, 2, {640, 480}},
           Case{{1920, 1080}, Aspect::Vga, 7, {2240, 1680}},  // --scale is taken as asked
           Case{{1920, 1080}, Aspect::Square, 3, {960, 600}},
       }) {
    SCOPED_TRACE(testing::Message()
                 << c.screen.width << "x" << c.screen.height << " scale " << c.scale.value_or(0));
    const Size size = DefaultWindowSize(c.screen, c.aspect, c.scale);
    EXPECT_EQ(size.width, c.expected.width);
    EXPECT_EQ(size.height, c.expected.height);
  }
}

TEST(PictureLayout, PictureIsCentredInItsShapeWithBars) {
  struct Case {
    const char* name;
    Size area;
    Aspect aspect;
    // `whole` holds when width / 320 and height / 200 are both whole numbers. The scales are those
    // quotients rounded up: 1440 x 1080 gives 4.5 and 5.4, so 5 and 6.
    PictureLayout expected;  // x, y, w, h, whole, scale_x, scale_y
  };
  for (const Case& c : {
           Case{"default 4:3 window", {1280, 960}, Aspect::Vga, {0, 0, 1280, 960, false, 4, 5}},
           Case{"native 4:3", {320, 240}, Aspect::Vga, {0, 0, 320, 240, false, 1, 2}},
           Case{"wide window: bars left and right",
                {1920, 1080},
                Aspect::Vga,
                {240, 0, 1440, 1080, false, 5, 6}},
           Case{"tall window: bars above and below",
                {800, 1000},
                Aspect::Vga,
                {0, 200, 800, 600, false, 3, 3}},
           Case{"whole 5 x 6 fits", {1600, 1200}, Aspect::Vga, {0, 0, 1600, 1200, true, 5, 6}},
           Case{"whole 5 x 6 with room to spare",
                {1600, 1245},
                Aspect::Vga,
                {0, 22, 1600, 1200, true, 5, 6}},
           Case{"a larger uneven fit is preferred to whole 5 x 6",
                {1920, 1440},
                Aspect::Vga,
                {0, 0, 1920, 1440, false, 6, 8}},
           Case{"a 4K screen: its height",
                {3840, 2160},
                Aspect::Vga,
                {480, 0, 2880, 2160, false, 9, 11}},
           Case{"a 4K page: the room under the controls",
                {3840, 2105},
                Aspect::Vga,
                {516, 0, 2807, 2105, false, 9, 11}},
           Case{"twice 5 x 6", {3200, 2400}, Aspect::Vga, {0, 0, 3200, 2400, true, 10, 12}},
           Case{"square pixels, whole", {640, 400}, Aspect::Square, {0, 0, 640, 400, true, 2, 2}},
           Case{"square pixels, the largest fit",
                {1000, 700},
                Aspect::Square,
                {0, 37, 1000, 625, false, 4, 4}},
           Case{"square pixels in a 4:3 screen",
                {1920, 1200},
                Aspect::Square,
                {0, 0, 1920, 1200, true, 6, 6}},
           Case{"smaller than the picture",
                {300, 150},
                Aspect::Square,
                {30, 0, 240, 150, false, 1, 1}},
           Case{"a pixel over a whole scale",
                {1281, 961},
                Aspect::Vga,
                {0, 0, 1281, 961, false, 5, 5}},
       }) {
    SCOPED_TRACE(c.name);
    // The fitted side is rounded to the nearest pixel and the bar offset down: an area 2105 high
    // gives 2806.67, so 2807 wide, and (3840 - 2807) / 2 = 516.5 becomes 516.
    const PictureLayout l = LayOutPicture(c.area, c.aspect);
    EXPECT_EQ(l.x, c.expected.x);
    EXPECT_EQ(l.y, c.expected.y);
    EXPECT_EQ(l.w, c.expected.w);
    EXPECT_EQ(l.h, c.expected.h);
    EXPECT_EQ(l.whole, c.expected.whole);
    EXPECT_EQ(l.scale_x, c.expected.scale_x);
    EXPECT_EQ(l.scale_y, c.expected.scale_y);
  }
}

TEST(PictureLayout, AnEmptyAreaStillGetsAPixel) {
  // A plain fit into no area would be 0 x 0, so the layout has to raise both sides to at least 1.
  const PictureLayout l = LayOutPicture({0, 0}, Aspect::Vga);
  EXPECT_GE(l.w, 1);
  EXPECT_GE(l.h, 1);
}

}  // namespace
}  // namespace tatitati
