#pragma once

namespace tatitati {

struct RunResult;

// The program: parses the command line, picks the host, runs the intro, returns the exit code.
int Main(int argc, const char* const* argv);

// The program's exit code for a finished run: the intro's own, or 0 when the host ended it.
// Tells the user when the intro's memory check failed.
int ExitCodeOf(const RunResult& result);

}  // namespace tatitati
