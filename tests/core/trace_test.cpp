/*
 * Checks the exact text Trace writes for lines with fields of several kinds, and the conversion of
 * code page 437 bytes to UTF-8.
 */
#include "machine/trace.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace tatitati {
namespace {

using testing::StringOutput;

TEST(Trace, LinesAreCompactWithKeysInOrder) {
  StringOutput out;
  {
    Trace trace(out);
    // The extra 1006 ticks are less than a microsecond, so t is cut down to 12.
    trace.Begin(FromMicroseconds(12) + 1006, "MoveBytes")
        .Far("from", Segment::Video + 320)
        .Far("to", Segment::Warp + 0)
        .Int("count", 63680);
    trace.Begin(0, "WriteText").Text("text", "a\"b\\c Ä").Int("row", 1).Int("column", 0);
    trace.Begin(0, "WaitRetrace").Hex("vram", 0x0badf00d).Hex("palette", 0);
    trace.Begin(0, "Allocate").Name("segment", Segment::Warp).Int("bytes", 64320).Bool("ok", false);
    // The lines wait in the trace's buffer until this hands them to out.
    trace.Flush();
  }
  EXPECT_EQ(
      out.text,
      "{\"t\":12,\"op\":\"MoveBytes\",\"from\":\"video:320\",\"to\":\"warp:0\",\"count\":63680}\n"
      "{\"t\":0,\"op\":\"WriteText\",\"text\":\"a\\\"b\\\\c Ä\",\"row\":1,\"column\":0}\n"
      "{\"t\":0,\"op\":\"WaitRetrace\",\"vram\":\"0badf00d\",\"palette\":\"00000000\"}\n"
      "{\"t\":0,\"op\":\"Allocate\",\"segment\":\"warp\",\"bytes\":64320,\"ok\":false}\n");
}

TEST(Trace, TextIsWrittenAsUnicode) {
  std::string utf8;
  // 0x01 comes out as a picture, not as a control character.
  const uint8_t cp437[] = {0x8E, 0x99, 'T', 0xDB, 0x01};
  AppendUtf8FromCp437(utf8, cp437, sizeof cp437);
  EXPECT_EQ(utf8, "ÄÖT█☺");
}

}  // namespace
}  // namespace tatitati
