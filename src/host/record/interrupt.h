#pragma once

namespace tatitati {

// While one exists, Ctrl+C (SIGINT) and SIGTERM do not end the program at once: they raise a
// flag that the recorder checks at every frame, so that it can stop the run, remove its
// unfinished file and exit with 128 + the signal's number.
class InterruptFlag {
 public:
  InterruptFlag();
  ~InterruptFlag();
  InterruptFlag(const InterruptFlag&) = delete;
  InterruptFlag& operator=(const InterruptFlag&) = delete;

  bool raised() const;
  int exit_code() const;  // 130 for Ctrl+C
};

}  // namespace tatitati
