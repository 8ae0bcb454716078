#pragma once

namespace tatitati {

// The program: parses the command line, picks the host, runs the intro, returns the exit code.
int Main(int argc, const char* const* argv);

}  // namespace tatitati
