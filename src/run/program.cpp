#include "run/program.h"

#include <cstdio>

#include "run/intro_run.h"

namespace tatitati {

int ExitCodeOf(const RunResult& result) {
  if (result.stopped) return kExitOk;
  if (result.exit_code == kExitLowMemory) std::fputs("Low on memory\n", stderr);
  return result.exit_code;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "tatitati: %s\nRun with --help for more information.\n", message.c_str());
  return kExitUsage;
}

}  // namespace tatitati
