#pragma once

#include <cstdint>

#include "machine/time.h"

namespace tatitati {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kScreenBytes = kScreenWidth * kScreenHeight;
inline constexpr int kPaletteBytes = 768;

// What the monitor shows for one refresh: taken at the start of a vertical retrace.
struct Frame {
  int64_t number;          // retraces since the program started, from 0
  Ticks time;              // the start of that retrace
  const uint8_t* indices;  // 64,000 palette indices, row by row
  const uint8_t* palette;  // 256 entries of 6-bit red, green, blue
};

// Receives the frames of a run. A sink may block to pace the run in real time, and may end the
// run early by throwing RunStopped.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void ShowFrame(const Frame& frame) = 0;
};

// Thrown by a host (through a sink or the machine's stop time) to end a run before the intro
// does.
struct RunStopped {
  Ticks time;
};

}  // namespace tatitati
