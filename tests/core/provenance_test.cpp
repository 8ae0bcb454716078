#include "run/provenance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "intro/asset_block.h"
#include "machine/call_ledger.h"
#include "run/intro_run.h"
#include "run/run_map.h"
#include "run/time_point.h"
#include "test_support.h"

namespace tatitati {
namespace {

using testing::Lines;
using testing::Op;
using testing::StringOutput;

// The whole trace of a default run, as `--headless --trace` writes it, line by line.
const std::vector<std::string>& WholeTrace() {
  static const std::vector<std::string> lines = [] {
    StringOutput out;
    Trace trace(out);
    RunSetup setup;
    setup.trace = &trace;
    RunIntro(setup);
    return Lines(out.text);
  }();
  return lines;
}

const RunMap& Map() {
  static const RunMap map = MapRun(DefaultProfile(), kDefaultFreeMemoryBytes);
  return map;
}

std::unique_ptr<FrameProvenance> Inspect(const std::string& time) {
  const auto point = ParseTimePoint(time);
  EXPECT_TRUE(point) << time;
  return InspectFrame(DefaultProfile(), kDefaultFreeMemoryBytes, MoveToTime(*point, Map()).frame);
}

// A field's value in a trace line: the digits of a number, or a string without its quotes.
std::string Field(std::string_view line, std::string_view key) {
  std::string quoted = "\"";
  quoted.append(key).append("\":");
  const auto at = line.find(quoted);
  if (at == std::string_view::npos) return "";
  std::string_view value = line.substr(at + quoted.size());
  if (value.front() == '"') return std::string(value.substr(1, value.find('"', 1) - 1));
  return std::string(value.substr(0, value.find_first_of(",}")));
}

int Number(const std::string& text) {
  int n = -1;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}

// "video:1120" -> 1120, for the segment named.
int OffsetIn(const std::string& address, std::string_view segment) {
  const auto colon = address.find(':');
  if (address.substr(0, colon) != segment) return -1;
  return Number(address.substr(colon + 1));
}

// Whether the call on `line` writes byte `offset` of `segment`, from what the line says alone.
bool LineWrites(const std::string& line, std::string_view segment, int offset) {
  const std::string op = Op(line);
  if (op == "SetVideoMode") return segment == "video" && Field(line, "mode") == "19";
  if (op == "ClearScreen") return Field(line, "segment") == segment && offset < kScreenBytes;
  if (op == "MoveBytes") {
    const int to = OffsetIn(Field(line, "to"), segment);
    return to >= 0 && (offset - to + 65536) % 65536 < Number(Field(line, "count"));
  }
  if (op == "DrawLine") {
    // On the line's box; the walk itself is checked by the pixel's colour.
    const int x = offset % 320, y = offset / 320;
    const int x1 = Number(Field(line, "x1")), x2 = Number(Field(line, "x2"));
    const int y1 = Number(Field(line, "y1")), y2 = Number(Field(line, "y2"));
    return Field(line, "segment") == segment && x >= std::min(x1, x2) && x <= std::max(x1, x2) &&
           y >= std::min(y1, y2) && y <= std::max(y1, y2);
  }
  if (op == "WriteText") {
    // The text's cells, on one row (the intro's texts never wrap).
    const int row = Number(Field(line, "row")), column = Number(Field(line, "column"));
    const int cells = static_cast<int>(Field(line, "text").size());  // at least its characters
    const int x = offset % 320, y = offset / 320;
    return y / 8 == row && x / 8 >= column && x / 8 < column + cells;
  }
  return op == "EndLine";  // a scroll at the last row writes the whole screen
}

// A pixel of the frame, found by what the picture shows there.
using Finder = std::function<int(const FrameProvenance&)>;

Finder At(int x, int y) {
  return [=](const FrameProvenance&) { return y * 320 + x; };
}

// The first pixel of index `index` within the box.
Finder FirstOf(int index, int x0, int y0, int x1, int y1) {
  return [=](const FrameProvenance& f) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (f.indices[y * 320 + x] == index) return y * 320 + x;
    return -1;
  };
}

// For pixels of every scene, the explanation names a line that the whole trace holds at that
// number, a call that (by its own arguments) writes that pixel; and the pixel's entry was set
// by a palette call that covers it.
TEST(Provenance, NamesTheTraceLineOfTheCallThatWroteThePixel) {
  struct Case {
    const char* what;
    const char* time;
    Finder pixel;
    const char* op;  // of the pixel's writer; "" for a pixel the warp wrote itself
    const char* setter_op;
  };
  const Case cases[] = {
      // The console's first scroll passes the first retrace: the frame shows it under way.
      {"title scroll in progress", "0", At(0, 0), "EndLine", "SetPaletteBlock"},
      {"title photograph", "title+3", At(250, 10), "MoveBytes", "SetPaletteBlock"},
      {"title divider", "title+3", At(160, 50), "DrawLine", "SetColour"},
      // The console scrolled after the title's texts: the scroll wrote them last.
      {"title text", "title+3", FirstOf(7, 0, 0, 150, 199), "EndLine", "SetPaletteBlock"},
      {"warp sample", "warp+1", At(40, 60), "", "SetPaletteBlock"},
      {"warp's row left alone", "warp+1", At(40, 61), "ClearScreen", "SetPaletteBlock"},
      {"logo lettering, green", "logo+1.5", FirstOf(2, 240, 150, 286, 199), "MoveBytes",
       "SetColour"},
      {"logo lettering, blue", "logo+2.5", FirstOf(2, 240, 150, 286, 199), "MoveBytes",
       "SetColour"},
      {"greets text", "greets+10", FirstOf(7, 0, 0, 139, 199), "WriteText", "SetPaletteBlock"},
      {"cube edge", "greets+5", FirstOf(255, 222, 118, 266, 163), "DrawLine", "SetPaletteBlock"},
      {"greets background", "greets+2", At(160, 100), "SetVideoMode", "SetPaletteBlock"},
  };
  const std::vector<std::string>& trace = WholeTrace();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto f = Inspect(c.time);
    ASSERT_TRUE(f);
    const int at = c.pixel(*f);
    ASSERT_GE(at, 0) << "no such pixel on the frame";
    const uint32_t writer = f->writer[at];
    const bool direct = (writer & CallLedger::kDirect) != 0;
    const uint32_t line = direct ? f->read_writer[at] : writer;
    ASSERT_GE(line, 1u);
    ASSERT_LE(line, trace.size());
    EXPECT_EQ(f->TraceLine(line), trace[line - 1]);
    EXPECT_LE(line, f->last_line + 1) << "named a call after the frame";
    if (direct) {
      // The warp's own write: the line names the move into the buffer byte it read.
      EXPECT_EQ(std::string(c.op), "");
      EXPECT_EQ(Op(trace[line - 1]), "MoveBytes");
      EXPECT_TRUE(LineWrites(trace[line - 1], "warp", f->read_from[at])) << trace[line - 1];
    } else {
      EXPECT_EQ(Op(trace[line - 1]), c.op) << trace[line - 1];
      EXPECT_TRUE(LineWrites(trace[line - 1], "video", at)) << trace[line - 1];
      const std::vector<int> same = PixelsWrittenBy(*f, line);
      EXPECT_NE(std::find(same.begin(), same.end(), at), same.end());
      if (Op(trace[line - 1]) == "DrawLine") {
        EXPECT_EQ(Field(trace[line - 1], "colour"), std::to_string(f->indices[at]));
      }
    }

    const int index = f->indices[at];
    const uint32_t setter = f->setter[index];
    ASSERT_GE(setter, 1u);
    const std::string& set = trace[setter - 1];
    EXPECT_EQ(Op(set), c.setter_op) << set;
    if (Op(set) == "SetColour") {
      EXPECT_EQ(Field(set, "index"), std::to_string(index));
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(Field(set, std::string(1, "rgb"[k])), std::to_string(f->palette[3 * index + k]));
    }

    // The text says the same, with the lines as the trace writes them.
    const std::string text = ExplainPixel(*f, at % 320, at / 320);
    std::string named = "line ";
    named.append(std::to_string(line)).append(", ");
    EXPECT_NE(text.find(named), std::string::npos) << text;
    const std::string written = text.substr(text.find("written by"));
    EXPECT_EQ(written.substr(0, written.find('\n')).find(", in progress at the retrace: ") !=
                  std::string::npos,
              line > f->last_line)
        << text;
    EXPECT_NE(text.find(trace[line - 1]), std::string::npos) << text;
    EXPECT_NE(text.find(set), std::string::npos) << text;
  }
}

// Every pixel of a frame, rebuilt from the call its explanation names alone, is the pixel shown:
// a clear gives 0, a line its colour, a move from the asset block the asset's byte.
TEST(Provenance, EveryPixelFollowsFromItsWriter) {
  const auto assets = AssetBlockImage();
  const std::vector<std::string>& trace = WholeTrace();
  for (const char* time : {"title+3", "greets+2", "greets+12"}) {
    SCOPED_TRACE(time);
    const auto f = Inspect(time);
    ASSERT_TRUE(f);
    int checked = 0;
    for (int at = 0; at < kScreenBytes; ++at) {
      const uint32_t writer = f->writer[at];
      ASSERT_TRUE(writer >= 1 && writer <= trace.size()) << at;
      const std::string& line = trace[writer - 1];
      ASSERT_TRUE(LineWrites(line, "video", at)) << at << ": " << line;
      const std::string op = Op(line);
      int expected = -1;
      if (op == "SetVideoMode" || op == "ClearScreen") expected = 0;
      if (op == "DrawLine") expected = Number(Field(line, "colour"));
      if (op == "MoveBytes" && OffsetIn(Field(line, "from"), "asset") >= 0)
        expected = assets[(OffsetIn(Field(line, "from"), "asset") +
                           (at - OffsetIn(Field(line, "to"), "video") + 65536) % 65536) %
                          65536];
      if (expected < 0) continue;
      EXPECT_EQ(f->indices[at], expected) << at << ": " << line;
      ++checked;
    }
    EXPECT_GT(checked, kScreenBytes / 4);
  }
}

// Palette entry 2 blinks in the logo scene by SetColour alone: at every frame its setter is the
// last call that set it by then, as the trace's own times say.
TEST(Provenance, PaletteSetterChangesWhenTheTracesPaletteCallsSay) {
  const std::vector<std::string>& trace = WholeTrace();
  auto sets_entry_2 = [](const std::string& line) {
    const std::string op = Op(line);
    return op == "SetPaletteBlock" || op == "SetVideoMode" ||
           (op == "SetColour" && Field(line, "index") == "2");
  };
  auto micros = [](const std::string& line) { return std::stoll(Field(line, "t")); };
  std::vector<uint32_t> seen;
  for (const char* time :
       {"logo", "logo+0.5", "logo+1.2", "logo+2.2", "logo+3.2", "logo+12.5", "greets"}) {
    SCOPED_TRACE(time);
    const auto f = Inspect(time);
    ASSERT_TRUE(f);
    // The lines written by the frame's retrace: those whose time is not after it.
    const int64_t frame_us = WholeMicroseconds(f->time);
    ASSERT_LE(micros(trace[f->last_line - 1]), frame_us);
    ASSERT_GE(micros(trace[f->last_line]), frame_us);
    uint32_t expected = 0;
    for (uint32_t n = 1; n <= f->last_line; ++n)
      if (sets_entry_2(trace[n - 1])) expected = n;
    // A retrace within a palette call shows what it has set so far.
    if (f->setter[2] == f->last_line + 1 && sets_entry_2(trace[f->last_line]))
      expected = f->last_line + 1;
    EXPECT_EQ(f->setter[2], expected);
    seen.push_back(f->setter[2]);
    // Its colour is the one that call gave.
    if (Op(trace[expected - 1]) == "SetColour") {
      EXPECT_EQ(Field(trace[expected - 1], "b"), std::to_string(f->palette[3 * 2 + 2]));
    }
  }
  // The blinks are seen: green, blue and green again are set by different calls.
  EXPECT_NE(seen[2], seen[3]);
  EXPECT_NE(seen[3], seen[4]);
  const std::string palette = ExplainPalette(*Inspect("logo+1.2"));
  EXPECT_EQ(Lines(palette).size(), 257u);
}

// A cube frame's own calls are the trace's lines between the retrace before and its own (the
// edges, the wipe, the retrace wait); choosing one, the pixels it wrote are those of its line.
TEST(Provenance, FrameCallsAreTheLinesSinceTheRetraceBefore) {
  const std::vector<std::string>& trace = WholeTrace();
  const auto f = Inspect("greets+5");
  ASSERT_TRUE(f);
  auto micros = [&](uint32_t line) { return std::stoll(Field(trace[line - 1], "t")); };
  const int64_t before_us = WholeMicroseconds(f->time - kFramePeriod);
  ASSERT_LE(f->first_line, f->last_line);
  EXPECT_LE(micros(f->first_line - 1), before_us);
  EXPECT_GE(micros(f->first_line), before_us);
  EXPECT_LE(micros(f->last_line), WholeMicroseconds(f->time));

  const std::vector<std::string> listed = Lines(ExplainFrameCalls(*f));
  ASSERT_EQ(listed.size(), f->last_line - f->first_line + 1);
  int edges = 0;
  for (uint32_t line = f->first_line; line <= f->last_line; ++line) {
    const std::string& call = trace[line - 1];
    EXPECT_NE(listed[line - f->first_line].find(call), std::string::npos);
    if (Op(call) != "DrawLine" || Field(call, "colour") != "255") continue;
    ++edges;
    for (int at : PixelsWrittenBy(*f, line)) {
      EXPECT_EQ(f->indices[at], 255) << call;
      EXPECT_TRUE(LineWrites(call, "video", at)) << call;
    }
  }
  EXPECT_EQ(edges, 12);
  EXPECT_TRUE(PixelsWrittenBy(*f, 0).empty());
}

}  // namespace
}  // namespace tatitati
