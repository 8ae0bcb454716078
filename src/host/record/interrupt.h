#pragma once

#include <string_view>

namespace tatitati {

// While one exists, SIGINT (Ctrl+C), SIGTERM, SIGHUP, SIGQUIT and SIGXFSZ (a file grown past
// `ulimit -f`) do not end the program at once: they raise a flag that the run checks at every
// frame, so that it can stop, remove its unfinished files, leave every existing target as it
// was and exit with 128 + the signal's number. A write that fails because of the signal
// (SIGXFSZ's EFBIG) ends the run the same way.
class InterruptFlag {
 public:
  InterruptFlag();
  ~InterruptFlag();
  InterruptFlag(const InterruptFlag&) = delete;
  InterruptFlag& operator=(const InterruptFlag&) = delete;
};

// The signal that ended the run since the last InterruptFlag was made, or 0. It stays known
// after the flag is gone, for the message and the exit code.
int RaisedSignal();
bool InterruptRaised();
int InterruptExitCode();                  // 128 + the signal: 130 for Ctrl+C
std::string_view SignalName(int signal);  // "SIGINT"

}  // namespace tatitati
