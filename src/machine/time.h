#pragma once

#include <cstdint>

namespace tatitati {

// Virtual time is counted in ticks of 1/1,007,000,000 s: the smallest unit in which both a
// microsecond (1,007 ticks) and a dot of the VGA's 25.175 MHz clock (40 ticks) are whole, so
// delays are exact to the microsecond and the refresh never drifts.
using Ticks = int64_t;

inline constexpr Ticks kTicksPerSecond = 1'007'000'000;
inline constexpr Ticks kTicksPerMicrosecond = 1'007;
inline constexpr Ticks kTicksPerDot = 40;

// VGA timing of the 320 x 200 mode: 800 dots a line, 449 lines a frame, vertical sync on
// lines 412 and 413.
inline constexpr Ticks kDotsPerLine = 800;
inline constexpr Ticks kLinesPerFrame = 449;
inline constexpr Ticks kTicksPerLine = kDotsPerLine * kTicksPerDot;
inline constexpr Ticks kFramePeriod = kLinesPerFrame * kTicksPerLine;  // 14,368,000 ticks
inline constexpr Ticks kRetraceStart = 412 * kTicksPerLine;            // within a frame period
inline constexpr Ticks kRetraceEnd = 414 * kTicksPerLine;

// Frames per second as an exact fraction: 25,175,000 / (800 * 449) = 125,875 / 1,796.
inline constexpr int64_t kFrameRateNumerator = 125'875;
inline constexpr int64_t kFrameRateDenominator = 1'796;

constexpr int64_t WholeMicroseconds(Ticks t) {
  return t / kTicksPerMicrosecond;
}
constexpr Ticks FromMicroseconds(int64_t us) {
  return us * kTicksPerMicrosecond;
}
constexpr double Seconds(Ticks t) {
  return static_cast<double>(t) / kTicksPerSecond;
}

// The start of retrace number n (n = 0, 1, ...), counted from the start of the program.
constexpr Ticks RetraceStart(int64_t n) {
  return n * kFramePeriod + kRetraceStart;
}

}  // namespace tatitati
