#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "intro/asset_block.h"
#include "machine/font.h"
#include "test_support.h"

namespace tatitati {
namespace {

using testing::Lines;
using testing::MakeMachine;
using testing::StringOutput;

// The title scene after a mode set on the default machine, traced, stopped at `stop_at`.
struct TitleRun {
  std::vector<std::string> lines;
  std::unique_ptr<Machine> pc;
  bool stopped = false;

  const uint8_t* screen() const { return pc->Memory(VideoMemory); }
  const uint8_t* asset() const { return pc->Memory(AssetBlock); }
};

TitleRun RunTitle(Ticks stop_at = std::numeric_limits<Ticks>::max()) {
  TitleRun run;
  StringOutput out;
  Trace trace(out);
  run.pc = MakeMachine();
  Demo demo(*run.pc);
  demo.SetVideoMode(0x13);
  run.pc->SetTrace(&trace);
  run.pc->StopAt(stop_at);
  try {
    demo.TitleScene();
  } catch (const RunStopped&) {
    run.stopped = true;
  }
  trace.Flush();
  run.lines = Lines(out.text);
  return run;
}

int64_t Time(const std::string& line) {
  return std::stoll(line.substr(5));
}
std::string Call(const std::string& line) {
  std::string call = "{";
  call.append(line, line.find("\"op\""));
  return call;
}

// The index of the trace line of the hold, DelayMs(6000); the 31 scroll-out moves follow it.
std::size_t HoldLine(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (Call(lines[i]) == "{\"op\":\"DelayMs\",\"ms\":6000}") return i;
  ADD_FAILURE() << "no six-second hold";
  return 0;
}

// A text as the console draws it: whole 8 x 8 cells, glyph pixels in colour 7 on 0.
void PutText(std::vector<uint8_t>& screen, int row, const Text& text) {
  for (std::size_t c = 0; c < text.size(); ++c) {
    const Glyph& glyph = FontGlyph(text.data()[c]);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        screen[(8 * row + y) * 320 + 8 * c + x] = (glyph[y] & (0x80 >> x)) ? 7 : 0;
  }
}

std::string Move(const std::string& from, const std::string& to, int count) {
  return "{\"op\":\"MoveBytes\",\"from\":\"" + from + "\",\"to\":\"" + to +
         "\",\"count\":" + std::to_string(count) + "}";
}

std::string EndLineAt(int row, int column) {
  return "{\"op\":\"EndLine\",\"row\":" + std::to_string(row) +
         ",\"column\":" + std::to_string(column) + "}";
}

TEST(TitleScene, CallsItsStepsInOrder) {
  const TitleRun run = RunTitle();
  std::vector<std::string> expected = {"{\"op\":\"SetPaletteBlock\",\"palette\":\"asset:16162\"}"};
  auto text = [&](const std::string& s, int row, int column) {
    expected.push_back("{\"op\":\"WriteText\",\"text\":\"" + s + "\",\"row\":" +
                       std::to_string(row) + ",\"column\":" + std::to_string(column) + "}");
  };
  for (int row = 0; row < 3; ++row) expected.push_back(EndLineAt(row, 0));
  text(" VORTAMI PERCENTS", 3, 0);
  expected.push_back(EndLineAt(3, 17));
  expected.push_back(EndLineAt(4, 0));
  text("    'TÄTITÄTI'", 5, 0);
  expected.push_back(EndLineAt(5, 14));
  for (int row = 6; row < 15; ++row) expected.push_back(EndLineAt(row, 0));
  text(" AINOO MUSA LÄHTEE", 15, 0);
  expected.push_back(EndLineAt(15, 18));
  text("  TÄDIN RAIPASTA! ", 16, 0);
  expected.push_back(EndLineAt(16, 18));
  for (int row = 17; row < 26; ++row) expected.push_back(EndLineAt(std::min(row, 24), 0));
  for (int i = 0; i <= 99; ++i) {
    const std::string from = "asset:" + std::to_string(TitlePicture.offset + 160 * i);
    expected.push_back(Move(from, "video:" + std::to_string(640 * i + 160), 160));
    expected.push_back(Move(from, "video:" + std::to_string(640 * i + 480), 160));
  }
  expected.push_back("{\"op\":\"SetColour\",\"index\":255,\"r\":63,\"g\":63,\"b\":63}");
  expected.push_back(
      "{\"op\":\"DrawLine\",\"x1\":160,\"y1\":0,\"x2\":160,\"y2\":199,\"colour\":255,"
      "\"segment\":\"video\"}");
  expected.push_back("{\"op\":\"DelayMs\",\"ms\":6000}");
  for (int i = 0; i <= 30; ++i)
    expected.push_back(Move("video:" + std::to_string(320 * i), "video:0", 64000 - 320 * i));
  expected.push_back("{\"op\":\"ClearScreen\",\"segment\":\"video\"}");
  text("ON TAINNUT TÄTI KYLLÄ NAPSII TAIKANAPPEI", 24, 0);
  expected.push_back(EndLineAt(24, 0));
  expected.push_back("{\"op\":\"DelayMs\",\"ms\":5000}");

  std::vector<std::string> calls;
  for (const std::string& line : run.lines) calls.push_back(Call(line));
  EXPECT_EQ(calls, expected);
}

// During the hold: the four texts on text rows 1, 3, 13 and 14 of the left half and nothing else
// there, the white divider in column 160, and each picture row shown twice right of it.
TEST(TitleScene, DuringTheHoldShowsTheTextsTheDividerAndTheStretchedPicture) {
  const TitleRun run = RunTitle(kTicksPerSecond);
  ASSERT_TRUE(run.stopped);
  ASSERT_EQ(Call(run.lines.back()),
            "{\"op\":\"DrawLine\",\"x1\":160,\"y1\":0,\"x2\":160,\"y2\":199,\"colour\":255,"
            "\"segment\":\"video\"}");

  std::vector<uint8_t> left(kScreenBytes, 0);
  PutText(left, 1, " VORTAMI PERCENTS");
  PutText(left, 3, "    'TÄTITÄTI'");
  PutText(left, 13, " AINOO MUSA LÄHTEE");
  PutText(left, 14, "  TÄDIN RAIPASTA! ");
  const uint8_t* picture = run.asset() + TitlePicture.offset;
  for (int y = 0; y < 200; ++y) {
    const uint8_t* row = run.screen() + 320 * y;
    ASSERT_TRUE(std::equal(row, row + 160, left.data() + 320 * y)) << "row " << y;
    ASSERT_EQ(row[160], 255) << "row " << y;
    ASSERT_TRUE(std::equal(row + 161, row + 320, picture + 160 * (y / 2) + 1)) << "row " << y;
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run.pc->palette()[3 * 255 + i], 63);
  for (int i = 0; i < 3 * 255; ++i)
    ASSERT_EQ(run.pc->palette()[i], run.asset()[TitlePalette.offset + i]) << i;
}

// The scroll-out lifts the screen by 465 rows in all, each step lifting by one more row and
// leaving the rows below it: at the end every row holds what row 199 held.
TEST(TitleScene, AfterTheScrollOutEveryRowHoldsTheOldBottomRow) {
  const TitleRun full = RunTitle();
  const std::size_t hold = HoldLine(full.lines);
  // Stop inside the last move, after its copy: the state after the 31 steps, before the clear.
  const Ticks inside_last_move =
      FromMicroseconds((Time(full.lines[hold + 30]) + Time(full.lines[hold + 31])) / 2);
  const TitleRun run = RunTitle(inside_last_move);
  ASSERT_TRUE(run.stopped);
  ASSERT_EQ(Call(run.lines.back()), Move("video:9280", "video:0", 64000 - 29 * 320));

  std::vector<uint8_t> bottom(320, 0);
  bottom[160] = 255;
  std::copy_n(run.asset() + TitlePicture.offset + 99 * 160 + 1, 159, bottom.begin() + 161);
  for (int y = 0; y < 200; ++y)
    ASSERT_TRUE(std::equal(bottom.begin(), bottom.end(), run.screen() + 320 * y)) << "row " << y;
}

// The closing line fills text row 24, wraps and is lifted by its line end: it ends on row 22
// of an otherwise black screen, with the cursor on row 24.
TEST(TitleScene, EndsWithTheClosingLineOnTextRow22) {
  const TitleRun run = RunTitle();
  ASSERT_FALSE(run.stopped);
  std::vector<uint8_t> expected(kScreenBytes, 0);
  PutText(expected, 22, "ON TAINNUT TÄTI KYLLÄ NAPSII TAIKANAPPEI");
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), run.screen()));
  EXPECT_EQ(run.pc->cursor_row(), 24);
  EXPECT_EQ(run.pc->cursor_column(), 0);
}

// On the default machine the scroll-out takes a fraction of a second, long enough to be seen
// speeding up.
TEST(TitleScene, TheScrollOutTakesAFewTenthsOfASecondOnTheDefaultMachine) {
  const TitleRun run = RunTitle();
  const std::size_t hold = HoldLine(run.lines);
  const double seconds = (Time(run.lines[hold + 31]) - Time(run.lines[hold])) / 1e6;
  EXPECT_GE(seconds, 0.2);
  EXPECT_LE(seconds, 0.6);
}

}  // namespace
}  // namespace tatitati
