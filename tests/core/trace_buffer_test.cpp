#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "machine/trace.h"
#include "test_support.h"

namespace tatitati {
namespace {

using testing::Lines;

// Keeps each piece the trace hands over.
struct PieceOutput final : TraceOutput {
  std::vector<std::string> pieces;
  void Write(std::string_view bytes) override { pieces.emplace_back(bytes); }
  std::string All() const {
    std::string all;
    for (const auto& p : pieces) all += p;
    return all;
  }
};

// The widest values of every kind fill their fields exactly, at the ends of their ranges.
TEST(TraceBuffer, ValuesAtTheEndsOfTheirRangesAreWrittenWhole) {
  struct Case {
    const char* what;
    void (*add)(Trace::Line&);
    const char* expected;
  };
  const Case cases[] = {
      {"int64 min", [](Trace::Line& l) { l.Int("v", std::numeric_limits<int64_t>::min()); },
       ",\"v\":-9223372036854775808"},
      {"int64 max", [](Trace::Line& l) { l.Int("v", std::numeric_limits<int64_t>::max()); },
       ",\"v\":9223372036854775807"},
      {"negative", [](Trace::Line& l) { l.Int("v", -1); }, ",\"v\":-1"},
      {"hex max", [](Trace::Line& l) { l.Hex("crc", 0xFFFFFFFFu); }, ",\"crc\":\"ffffffff\""},
      {"far end", [](Trace::Line& l) { l.Far("at", Segment::Asset + 65535); },
       ",\"at\":\"asset:65535\""},
      {"true", [](Trace::Line& l) { l.Bool("ok", true); }, ",\"ok\":true"},
      {"empty text", [](Trace::Line& l) { l.Text("text", ""); }, ",\"text\":\"\""},
      {"all escapes", [](Trace::Line& l) { l.Text("text", "\"\\\"\\"); },
       ",\"text\":\"\\\"\\\\\\\"\\\\\""},
  };
  for (const Case& c : cases) {
    PieceOutput out;
    Trace trace(out);
    {
      auto line = trace.Begin(FromMicroseconds(int64_t{1} << 40), "Op");
      c.add(line);
    }
    trace.Flush();
    EXPECT_EQ(out.All(), "{\"t\":1099511627776,\"op\":\"Op\"" + std::string(c.expected) + "}\n")
        << c.what;
  }
}

// Far more than one buffer of lines: handed over in large pieces of whole lines, nothing lost or
// repeated, and nothing handed over before a buffer is full or Flush() is called.
TEST(TraceBuffer, ManyLinesAreHandedOverInLargePiecesOfWholeLines) {
  PieceOutput out;
  Trace trace(out);
  constexpr int kLines = 60'000;  // about 3.5 MB
  for (int i = 0; i < kLines; ++i)
    trace.Begin(FromMicroseconds(i), "DrawLine")
        .Int("x1", i)
        .Int("y1", -i)
        .Name("segment", Segment::Warp);
  const std::size_t pieces_before_flush = out.pieces.size();
  trace.Flush();
  trace.Flush();  // nothing waiting: nothing handed over
  ASSERT_EQ(out.pieces.size(), pieces_before_flush + 1);
  ASSERT_GE(pieces_before_flush, 3u);
  for (std::size_t p = 0; p < out.pieces.size(); ++p) {
    ASSERT_EQ(out.pieces[p].back(), '\n') << "piece " << p;
    if (p + 1 < out.pieces.size()) {
      EXPECT_GE(out.pieces[p].size(), std::size_t{1} << 20) << "piece " << p;
    }
  }
  const auto lines = Lines(out.All());
  ASSERT_EQ(lines.size(), std::size_t{kLines});
  for (int i : {0, 1, 17'000, kLines - 1}) {
    EXPECT_EQ(lines[i], "{\"t\":" + std::to_string(i) +
                            ",\"op\":\"DrawLine\",\"x1\":" + std::to_string(i) +
                            ",\"y1\":" + std::to_string(-i) + ",\"segment\":\"warp\"}");
  }
}

// A line longer than all the room the buffer keeps, in the middle of others: written whole.
TEST(TraceBuffer, ALineLongerThanTheBufferIsWrittenWhole) {
  PieceOutput out;
  Trace trace(out);
  std::string text(3'000'000, 'a');
  for (std::size_t i = 0; i < text.size(); i += 1000) text[i] = '"';
  std::string escaped;
  for (char c : text) {
    if (c == '"') escaped += '\\';
    escaped += c;
  }
  trace.Begin(0, "A").Int("n", 1);
  trace.Begin(0, "WriteText").Text("text", text).Int("row", 2);
  trace.Begin(0, "B").Int("n", 3);
  trace.Flush();
  const auto lines = Lines(out.All());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "{\"t\":0,\"op\":\"A\",\"n\":1}");
  EXPECT_EQ(lines[1], "{\"t\":0,\"op\":\"WriteText\",\"text\":\"" + escaped + "\",\"row\":2}");
  EXPECT_EQ(lines[2], "{\"t\":0,\"op\":\"B\",\"n\":3}");
}

}  // namespace
}  // namespace tatitati
