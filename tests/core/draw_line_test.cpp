#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "intro/pc.h"
#include "test_support.h"

namespace tatitati {
namespace {

using testing::MakeMachine;

// The line walker one pixel at a time, as the intro's own routine steps: the reference the
// drawing's shortcuts for horizontal and vertical lines must match byte for byte, including
// where 16-bit offsets wrap around the segment.
void ReferenceLine(uint8_t* bytes, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                   uint8_t colour) {
  uint16_t offset = static_cast<uint16_t>(y1 * 320 + x1);
  const bool left = x2 < x1, up = y2 < y1;
  const uint16_t dx = static_cast<uint16_t>(left ? x1 - x2 : x2 - x1);
  const uint16_t dy = static_cast<uint16_t>(up ? y1 - y2 : y2 - y1);
  const uint16_t column_step = left ? 0xFFFF : 1;
  const uint16_t row_step = up ? static_cast<uint16_t>(-320) : 320;
  const bool steep = dy > dx;
  const uint16_t major = steep ? dy : dx, minor = steep ? dx : dy;
  int32_t error = major / 2;
  for (uint32_t i = 0; i <= major; ++i) {
    bytes[offset] = colour;
    offset = static_cast<uint16_t>(offset + (steep ? row_step : column_step));
    error -= minor;
    if (error < 0) {
      offset = static_cast<uint16_t>(offset + (steep ? column_step : row_step));
      error += major;
    }
  }
}

struct Line {
  uint16_t x1, y1, x2, y2;
};

// Draws each line on a segment full of a pattern and on a copy by the reference; the whole
// 64 KiB must agree, and each line costs its pixels' time.
void ExpectLinesMatchTheReference(const std::vector<Line>& lines) {
  auto pc = MakeMachine(*FindProfile("486dx2-66"));
  Pc intro(*pc);
  uint8_t* bytes = pc->Memory(Segment::Warp);
  for (std::size_t i = 0; i < kSegmentBytes; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
  std::vector<uint8_t> expected(bytes, bytes + kSegmentBytes);
  uint8_t colour = 0;
  for (const Line& l : lines) {
    SCOPED_TRACE(::testing::Message()
                 << "(" << l.x1 << "," << l.y1 << ")-(" << l.x2 << "," << l.y2 << ")");
    colour = static_cast<uint8_t>(colour + 37);
    const Ticks before = pc->now();
    intro.DrawLine(l.x1, l.y1, l.x2, l.y2, colour, Segment::Warp);
    ReferenceLine(expected.data(), l.x1, l.y1, l.x2, l.y2, colour);
    ASSERT_EQ(std::memcmp(bytes, expected.data(), kSegmentBytes), 0);
    const uint16_t dx = static_cast<uint16_t>(l.x2 < l.x1 ? l.x1 - l.x2 : l.x2 - l.x1);
    const uint16_t dy = static_cast<uint16_t>(l.y2 < l.y1 ? l.y1 - l.y2 : l.y2 - l.y1);
    const Ticks per_pixel = pc->profile().Cost(Work::LinePixel);
    EXPECT_EQ(pc->now() - before, (Ticks{dx > dy ? dx : dy} + 1) * per_pixel);
  }
}

TEST(DrawLine, HorizontalAndVerticalLinesMatchThePixelWalkerIncludingWraps) {
  ExpectLinesMatchTheReference({
      {222, 118, 266, 118},    // the greets scene's wipe, rightwards
      {266, 119, 222, 119},    // and leftwards
      {0, 5, 319, 5},          // a whole row
      {7, 7, 7, 7},            // one pixel
      {140, 0, 140, 198},      // the divider, downwards
      {10, 199, 10, 0},        // upwards
      {300, 204, 400, 204},    // past the screen into the off-screen bytes, to the last
      {65535, 204, 100, 204},  // x of -1, leftwards across the whole segment
      {0, 0, 65535, 0},        // all 65,536 offsets, rightwards
      {65535, 0, 0, 0},        // and leftwards
      {50, 204, 50, 210},      // vertical down across the end of the segment
      {60, 3, 60, 65500},      // vertical up across the start (y of -36)
      {0, 0, 0, 65535},        // vertical: 65,536 steps of a row
  });
}

// The shortcuts must not catch lines they do not fit: slopes of one step, and lines whose
// offset wraps while the error walks.
TEST(DrawLine, SlopedLinesMatchThePixelWalker) {
  std::vector<Line> lines = {{0, 0, 10, 1},        {10, 1, 0, 0},    {0, 0, 1, 10},
                             {1, 10, 0, 0},        {0, 0, 199, 199}, {300, 150, 20, 199},
                             {65530, 204, 40, 190}};
  uint32_t x = 2463534242u;
  for (int i = 0; i < 300; ++i) {
    auto next = [&x] {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      return x;
    };
    // Mostly on screen, now and then anywhere in 16 bits.
    const bool wild = i % 10 == 0;
    auto coordinate = [&](uint32_t range) {
      return static_cast<uint16_t>(wild ? next() : next() % range);
    };
    lines.push_back({coordinate(320), coordinate(200), coordinate(320), coordinate(200)});
  }
  ExpectLinesMatchTheReference(lines);
}

}  // namespace
}  // namespace tatitati
