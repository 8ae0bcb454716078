/*
 * Checks the drawing, copying, text, palette and delay calls that Pc offers on top of a Machine.
 * The tests call through intro and then look at the machine beneath it: video memory, palette,
 * cursor and clock. Expected values pin down side effects as well as results, such as how
 * overlapping copies repeat bytes and which pixels a line picks at a tie. The fixture sets the
 * graphics mode before each test, so each starts with cleared memory and the cursor at the top
 * left.
 */
#include "intro/pc.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <utility>
#include <vector>

#include "test_support.h"

namespace tatitati {
namespace {

using testing::Instant;
using testing::MakeMachine;

class PcTest : public ::testing::Test {
 protected:
  void SetUp() override { intro.SetVideoMode(0x13); }
  uint8_t* vram() { return pc->Memory(VideoMemory); }

  std::unique_ptr<Machine> pc = MakeMachine(Instant());
  // Built from *pc, so it must stay declared after pc: members are constructed in order of
  // declaration and destroyed in reverse.
  Pc intro{*pc};
};

TEST_F(PcTest, MoveBytesCopiesExactlyCountBytes) {
  for (uint16_t count : {0, 1, 2, 159, 160}) {
    SCOPED_TRACE(count);
    intro.ClearScreen(VideoMemory);
    // The source holds 1 to 200, with no zero among them, so a byte copied beyond count shows up
    // against the cleared destination. For count 159, bytes 0 to 158 become 1 to 159 and byte 159
    // stays 0.
    std::iota(vram() + 1000, vram() + 1200, uint8_t{1});
    intro.MoveBytes(VideoMemory + 1000, VideoMemory + 0, count);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(vram()[i], i < count ? i + 1 : 0) << i;
  }
}

TEST_F(PcTest, MoveBytesForwardOverlapReplicatesLikeAStringMove) {
  // Destination one word above the source: each word read is one just written.
  for (int i = 0; i < 8; ++i) vram()[i] = static_cast<uint8_t>(i + 1);
  intro.MoveBytes(VideoMemory + 0, VideoMemory + 2, 6);
  EXPECT_EQ(std::vector<uint8_t>(vram(), vram() + 8),
            (std::vector<uint8_t>{1, 2, 1, 2, 1, 2, 1, 2}));
  // Odd count: one byte first, then words, each read as a pair before it is written.
  for (int i = 0; i < 8; ++i) vram()[i] = static_cast<uint8_t>(i + 1);
  // The single byte gives 1 1 3 4 5 6 7 8. The word at 1 then goes to 2, giving 1 1 1 3 5 6 7 8,
  // and the word at 3 goes to 4, giving 1 1 1 3 3 5 7 8. A copy made byte by byte would repeat the
  // first 1 throughout.
  intro.MoveBytes(VideoMemory + 0, VideoMemory + 1, 5);
  EXPECT_EQ(std::vector<uint8_t>(vram(), vram() + 8),
            (std::vector<uint8_t>{1, 1, 1, 3, 3, 5, 7, 8}));
}

TEST_F(PcTest, MoveBytesWrapsOffsetsWithinTheSegment) {
  vram()[65534] = 5;
  vram()[65535] = 6;
  vram()[0] = 7;
  // The third source byte is at offset 65,536, which wraps to 0.
  intro.MoveBytes(VideoMemory + 65534, VideoMemory + 100, 3);
  EXPECT_EQ(std::vector<uint8_t>(vram() + 100, vram() + 103), (std::vector<uint8_t>{5, 6, 7}));
}

TEST_F(PcTest, MoveBytesShiftingTheScreenUpLeavesTheBottomRows) {
  for (int y = 0; y < 200; ++y) std::fill_n(vram() + 320 * y, 320, static_cast<uint8_t>(y));
  const int i = 7;
  // With i = 7 this moves 61,760 bytes, or 193 rows. Row 192 ends up holding 199, while rows 193
  // to 199 are not written and keep their own numbers.
  intro.MoveBytes(VideoMemory + i * 320, VideoMemory + 0, 64000 - i * 320);
  for (int y = 0; y < 200; ++y)
    ASSERT_EQ(vram()[320 * y + 5], y < 200 - i ? y + i : y) << "row " << y;
}

TEST_F(PcTest, ClearScreenLeavesTheOffScreenBytes) {
  std::fill_n(vram(), 65536, uint8_t{3});
  intro.ClearScreen(VideoMemory);
  EXPECT_EQ(vram()[63999], 0);
  EXPECT_EQ(vram()[64000], 3);
  EXPECT_EQ(vram()[65535], 3);
}

// Lists matches row by row from the top, so the result does not depend on the direction in which a
// line was drawn.
std::vector<std::pair<int, int>> Pixels(const uint8_t* vram, uint8_t colour) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (vram[320 * y + x] == colour) out.emplace_back(x, y);
  return out;
}

// The first two cases join the same points in opposite directions and differ where the ideal line
// falls midway between two rows. At such a tie the pixel stays on the row the line is already on:
// at x = 1 the ideal y is 0.5, which gives 0 going right but 1 coming back from (10, 5). The steep
// case does the same with columns. A line whose ends coincide still draws one pixel.
TEST_F(PcTest, DrawLineChoosesPixelsByDirection) {
  using P = std::vector<std::pair<int, int>>;
  struct Case {
    int x1, y1, x2, y2;
    P pixels;  // in scan order
  };
  const Case cases[] = {
      {0,
       0,
       10,
       5,
       {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {9, 4}, {10, 5}}},
      {10,
       5,
       0,
       0,
       {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}, {8, 4}, {9, 5}, {10, 5}}},
      {3, 3, 3, 3, {{3, 3}}},
      {2, 2, 5, 5, {{2, 2}, {3, 3}, {4, 4}, {5, 5}}},  // 45 degrees: a diagonal step each pixel
      {1, 0, 0, 4, {{1, 0}, {1, 1}, {1, 2}, {0, 3}, {0, 4}}},  // steep, leftwards
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.x1, c.y1, c.x2, c.y2}));
    intro.ClearScreen(VideoMemory);
    intro.DrawLine(c.x1, c.y1, c.x2, c.y2, 9, VideoMemory);
    EXPECT_EQ(Pixels(vram(), 9), c.pixels);
  }
}

TEST_F(PcTest, DrawLineDividerAndWipeLine) {
  intro.DrawLine(160, 0, 160, 199, 255, VideoMemory);
  auto column = Pixels(vram(), 255);
  ASSERT_EQ(column.size(), 200u);
  for (auto [x, y] : column) EXPECT_EQ(x, 160);
  // The next line is drawn in colour 0, which could not be told from a cleared screen.
  std::fill_n(vram(), 64000, uint8_t{4});
  intro.DrawLine(222, 118, 266, 118, 0, VideoMemory);
  auto row = Pixels(vram(), 0);
  // Both end points are drawn: 266 - 222 + 1 = 45.
  ASSERT_EQ(row.size(), 45u);
  EXPECT_EQ(row.front(), (std::pair{222, 118}));
  EXPECT_EQ(row.back(), (std::pair{266, 118}));
}

// The console has 25 rows of 40 columns. From row 16, eight line ends reach row 24 and the other
// two scroll, so the X rises to row 14. Forty characters on row 24 wrap and scroll at once, before
// the explicit line end scrolls again, which puts them on row 22.
TEST_F(PcTest, ConsoleRowsWrapAndScroll) {
  struct Case {
    const char* name;
    void (*steps)(Pc&);
    int text_row;  // where the "X" written first ends up (-1: not checked)
    int cursor_row;
    int cursor_column;
  };
  const Case cases[] = {
      {"three line ends",
       [](Pc& v) {
         v.EndLine();
         v.EndLine();
         v.EndLine();
         v.WriteText("X");
       },
       3, 3, 1},
      {"ten line ends after row 16",
       [](Pc& v) {
         for (int i = 0; i < 16; ++i) v.EndLine();
         v.WriteText("X");
         for (int i = 0; i < 10; ++i) v.EndLine();
       },
       14, 24, 0},
      {"forty characters on row 24",
       [](Pc& v) {
         for (int i = 0; i < 24; ++i) v.EndLine();
         v.WriteText("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
         v.EndLine();
       },
       22, 24, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A mode set also homes the cursor, so no case inherits the position left by the one before.
    intro.SetVideoMode(0x13);
    c.steps(intro);
    EXPECT_EQ(pc->cursor_row(), c.cursor_row);
    EXPECT_EQ(pc->cursor_column(), c.cursor_column);
    int lit_row = -1;
    // Looks only at the first cell of each row, where every case puts an X, and turns the first
    // lit scan line into a text row by dividing by the cell height of 8.
    for (int y = 0; y < 200 && lit_row < 0; ++y)
      for (int x = 0; x < 8; ++x)
        if (vram()[320 * y + x] == kTextColour) lit_row = y / 8;
    EXPECT_EQ(lit_row, c.text_row);
  }
}

TEST_F(PcTest, TextCellsAreWrittenWholeInColourSevenOnZero) {
  // Starting from 5 exposes any pixel of the cell that is skipped: the 5 would remain in the set
  // of values.
  std::fill_n(vram(), 64000, uint8_t{5});
  intro.WriteText("Ä");
  std::set<int> values;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) values.insert(vram()[320 * y + x]);
  EXPECT_EQ(values, (std::set<int>{0, kTextColour}));
  EXPECT_EQ(vram()[8], 5);  // the next cell is untouched
}

TEST_F(PcTest, SetColourRecoloursAtOnceWithoutTouchingMemory) {
  std::fill_n(vram(), 100, uint8_t{2});
  const auto before = std::vector<uint8_t>(vram(), vram() + 65536);
  intro.SetColour(2, 0, 42, 0);
  EXPECT_EQ(std::vector<uint8_t>(vram(), vram() + 65536), before);
  EXPECT_EQ((std::vector<int>{pc->palette()[6], pc->palette()[7], pc->palette()[8]}),
            (std::vector<int>{0, 42, 0}));
}

TEST_F(PcTest, DelayMsWaitsTheWholeProductWithoutOverflow) {
  // The largest delay is 65,535,000 microseconds, far beyond 16 bits, so the product has to be
  // formed in a wider type.
  for (uint16_t ms : {0, 6000, 65535}) {
    const Ticks before = pc->now();
    intro.DelayMs(ms);
    EXPECT_EQ(pc->now() - before, FromMicroseconds(int64_t{ms} * 1000)) << ms;
  }
}

}  // namespace
}  // namespace tatitati
