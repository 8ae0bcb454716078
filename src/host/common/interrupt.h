#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tatitati {

// While one exists, SIGINT (Ctrl+C), SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ (a file grown past
// `ulimit -f`) and SIGPIPE (a pipe's reader gone) do not end the program at once: they raise a flag
// that the run checks at every frame, so that it can stop, remove its unfinished files, leave every
// existing target as it was and exit with 128 + the signal's number. A write that fails because of
// the signal (SIGXFSZ's EFBIG, or EINTR: the signals interrupt a wait for a pipe, as they are taken
// without SA_RESTART) ends the run the same way.
class InterruptFlag {
 public:
  InterruptFlag();
  ~InterruptFlag();
  InterruptFlag(const InterruptFlag&) = delete;
  InterruptFlag& operator=(const InterruptFlag&) = delete;

  // For a run that checks no flag (a window): a signal ends the program at once, after
  // writing `message` (a whole line) to standard error and removing the file `remove`, with
  // 128 + the signal. Only until the outputs' commit begins.
  void EndAtOnce(std::string message, std::string remove);
};

// The signal that ended the run since the last InterruptFlag was made, or 0. It stays known
// after the flag is gone, for the message and the exit code.
int RaisedSignal();
bool InterruptRaised();
int InterruptExitCode();                  // 128 + the signal: 130 for Ctrl+C
std::string_view SignalName(int signal);  // "SIGINT"

// The outputs are being moved into place: a stop signal from here waits until EndCommit (or
// the InterruptFlag's end) and is raised then, so that it finds every output in place, never
// some. Either may be called more than once.
void BeginCommit();
void EndCommit();
// The outputs moved into place so far (by the name the user gave), for the line a signal
// during the commit ends with.
void NoteInPlace(const std::string& name);
bool InPlace(const std::string& name);
// The one line a run ended by the signal says, of its outputs (by the names the user gave;
// "" and "-" are left out): "stopped by SIGTERM; x.mkv is in place, t.jsonl not written", or
// "...; the run did not end" when it has no file.
std::string StoppedLine(const std::vector<std::string>& outputs);

}  // namespace tatitati
