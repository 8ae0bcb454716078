#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "intro/demo.h"
#include "machine/call_ledger.h"
#include "machine/display.h"
#include "machine/profile.h"
#include "machine/time.h"
#include "machine/trace.h"

namespace tatitati {

// What made one frame: its picture and palette as the monitor showed them, and for every pixel
// and palette entry the trace line of the call that last wrote or set it, found by running the
// intro to that frame once more with the bookkeeping on (CallLedger). Line numbers are those of
// the trace's file, 1-based; 0 is no call.
struct FrameProvenance {
  int64_t frame = 0;
  Ticks time = 0;
  SceneStarts scene_starts;  // of the scenes started by then
  std::array<uint8_t, kScreenBytes> indices;
  std::array<uint8_t, kPaletteBytes> palette;  // 6-bit red, green, blue per entry
  // As CallLedger keeps them: the line, with kDirect for a pixel the program wrote itself; then
  // the warp buffer byte it was read from and the line that wrote that byte (0 if none, or if
  // the buffer was written again after the read).
  std::array<uint32_t, kScreenBytes> writer;
  std::array<uint16_t, kScreenBytes> read_from;
  std::array<uint32_t, kScreenBytes> read_writer;
  std::array<uint32_t, 256> setter;
  // The frame's own calls: the lines written since the retrace before it (none when
  // first_line > last_line).
  uint32_t first_line = 0;
  uint32_t last_line = 0;
  // The trace as far as the run went (at least every line named above), in the pieces the
  // trace handed out (whole lines each), and where each line starts: its piece, and its offset
  // in that piece.
  std::vector<std::string> trace_pieces;
  std::vector<uint32_t> line_pieces;  // where each piece's lines begin in line_starts
  std::vector<uint32_t> line_starts;

  // Line `number` of the trace without its line end; empty for 0 or a line it does not hold.
  std::string_view TraceLine(uint32_t number) const;
};

// Runs the intro on the profile to the first frame shown at or after `frame` with the
// bookkeeping on; nothing if the run shows no such frame. The run ends as soon as every line the
// frame names is written, unless `whole_trace` is given: then it plays to its end and hands the
// whole trace to `whole_trace` too, the same bytes as any traced run's.
std::unique_ptr<FrameProvenance> InspectFrame(const Profile& profile, uint32_t free_memory_bytes,
                                              int64_t frame, TraceOutput* whole_trace = nullptr);

// The explanations: the text `--explain` prints, and the viewers' inspectors show. X and Y are
// within the 320 x 200 picture, an entry within 0 to 255.
//
// What `tatitati --explain X,Y` prints: the pixel's place and frame, its palette index, the
// entry's 6-bit DAC value and 8-bit colour, the call that wrote it and the call that set the
// entry, each as its trace line number, time and the line itself.
std::string ExplainPixel(const FrameProvenance& frame, int x, int y);
// What `tatitati --explain palette` prints: the frame, then ExplainEntry for the 256 entries.
std::string ExplainPalette(const FrameProvenance& frame);
// One palette entry, its colour and its setter, on one line:
// "  2: DAC 0,42,0 (6-bit), colour #00aa00, set by line 636, 0:20.893: {...}".
std::string ExplainEntry(const FrameProvenance& frame, int index);
// The frame's own calls, the trace lines written since the retrace before it, one a line:
// "line 5610, 0:33.878: {...}" (none: no line).
std::string ExplainFrameCalls(const FrameProvenance& frame);
// The pixels (y * 320 + x) the frame shows as trace line `line` wrote them, in order: what a
// viewer highlights for a chosen call. The warp's own samples belong to no line.
std::vector<int> PixelsWrittenBy(const FrameProvenance& frame, uint32_t line);

}  // namespace tatitati
