/*
 * Stamps written bytes and set palette entries with the number of the call in progress.
 */
#include "machine/call_ledger.h"

#include <algorithm>

namespace tatitati {

void CallLedger::Wrote(Segment segment, uint16_t offset, uint32_t count) {
  const int s = static_cast<int>(segment);
  const uint32_t line = Call();
  // The part past the segment's end goes on from offset 0, capped at one segment so an oversized
  // count stays inside the array.
  const uint32_t before_wrap = std::min<uint32_t>(count, kSegmentBytes - offset);
  std::fill_n(writer[s].begin() + offset, before_wrap, line);
  std::fill_n(writer[s].begin(), std::min<uint32_t>(count - before_wrap, kSegmentBytes), line);
  last_write[s] = line;
}

void CallLedger::Wrote(Segment segment, uint16_t offset) {
  const int s = static_cast<int>(segment);
  writer[s][offset] = last_write[s] = Call();
}

void CallLedger::Set(uint8_t first, int count) {
  const uint32_t line = Call();
  // The cast wraps: first 254 with count 4 marks 254, 255, 0 and 1.
  for (int i = 0; i < count; ++i) setter[static_cast<uint8_t>(first + i)] = line;
}

}  // namespace tatitati
