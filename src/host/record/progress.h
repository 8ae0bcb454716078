#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "host/record/timeline.h"
#include "machine/time.h"

namespace tatitati {

// How far a recording has got, for the progress line.
struct ProgressState {
  Ticks done = 0;              // virtual time recorded
  std::optional<Ticks> total;  // virtual length of the recording, once known
  int64_t frames = 0;          // frames recorded
  double elapsed_seconds = 0;  // real time so far
};

// "12.3 / 61.2 s [#####.....] 862 frames, 14.2x real time, 3 s left"
std::string FormatProgress(const ProgressState& state);

// The progress line "LABEL: ..." in fewer than `columns` characters (a terminal wraps a line
// that fills its last column, and a line that wrapped is not rewritten in place): the whole
// line where it fits, else shorter forms (a shorter bar; without the frames, the speed, the
// label), and at the least the line cut.
std::string FitProgressLine(const std::string& label, const ProgressState& state, int columns);

// The width of the terminal on standard error: the smaller of its size and $COLUMNS where
// either is known, else 80.
int TerminalColumns();

// "1:05.84": a recording's length in minutes, seconds and hundredths (rounded down, so that it
// never claims more than the file holds).
std::string FormatLength(Ticks length);

// What the last line of a recording says it wrote, after "wrote ":
// "x.mp4 (18.8 MB, 1:05.84, 4,614 frames at 70.086 fps)"; without `bytes` (a pipe or a device
// has no size to read) the size is left out.
std::string FormatWritten(const std::string& name, std::optional<uint64_t> bytes, Ticks length,
                          int64_t frames, FrameRate rate);

// One line on standard error that rewrites itself as a recording goes on; shown only on a
// terminal (and not at all when disabled), redrawn at most ten times a second.
class Progress {
 public:
  Progress(std::string label, bool enabled);
  ~Progress();  // erases an unfinished line, so that a message that follows starts clean

  bool shown() const { return shown_; }
  void SetTotal(Ticks total) { state_.total = total; }
  bool has_total() const { return state_.total.has_value(); }
  void Update(Ticks done, int64_t frames);
  // Erases the line, for a message to take its place.
  void Clear();

 private:
  void Draw(const std::string& line);
  std::string label_;
  bool shown_;
  bool drawn_ = false;
  ProgressState state_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point next_draw_ = start_;
};

}  // namespace tatitati
