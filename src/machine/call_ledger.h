#pragma once

#include <array>
#include <cstdint>

#include "machine/display.h"
#include "machine/memory.h"
#include "machine/trace.h"

namespace tatitati {

// Which call last wrote each byte of memory and last set each palette entry, by the number of
// the trace line that the call writes (1-based, as the lines of the trace's file; 0: none yet).
// It is kept only when a host asks for it, to explain a picture (Machine::SetLedger); a run
// without it pays one untaken branch per call. A call writes its line when it returns, so the
// one in progress is the line after the trace's last: every write is marked as it is made,
// before the call's time passes, and a frame handed out meanwhile finds the ledger as the
// memory.
struct CallLedger {
  // Marks a byte that the program wrote itself (no call): the rest of the number is the last
  // line written before.
  static constexpr uint32_t kDirect = uint32_t{1} << 31;

  explicit CallLedger(const Trace& trace) : trace_(trace) {}

  // The line of the call in progress.
  uint32_t Call() const { return trace_.lines() + 1; }
  // The last line written.
  uint32_t LastLine() const { return trace_.lines(); }

  // `count` bytes of `segment` from `offset` on, wrapping at the segment's end, written by the
  // call in progress. (Out of line: the hooks stay one call each where they are.)
  void Wrote(Segment segment, uint16_t offset, uint32_t count);
  // One byte of `segment`, written by the call in progress.
  void Wrote(Segment segment, uint16_t offset);
  // Palette entries `first` to `first + count - 1` (wrapping at 256) set by the call in progress.
  void Set(uint8_t first, int count = 1);

  std::array<std::array<uint32_t, kSegmentBytes>, 3> writer{};  // by Segment
  std::array<uint32_t, 3> last_write{};                         // the last line to write each
  std::array<uint32_t, 256> setter{};
  // For a video byte the program wrote itself from the warp buffer: the buffer's offset it was
  // read from. The buffer's writers then are its writers still if none has written since.
  std::array<uint16_t, kSegmentBytes> read_from{};

 private:
  const Trace& trace_;
};

}  // namespace tatitati
