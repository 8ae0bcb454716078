#include "run/program.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "run/intro_run.h"

namespace tatitati {

void WriteToStandardError(std::string_view text) noexcept {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to tell it: the exit code still says how the run ended
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void Say(std::string_view line) noexcept {
  try {
    std::string text = "tatitati: ";
    text.append(line);
    text += '\n';
    WriteToStandardError(text);
  } catch (...) {
    // Out of memory for the line: nothing more to do.
  }
}

int ExitCodeOf(const RunResult& result) {
  if (result.stopped) return kExitOk;
  if (result.exit_code == kExitLowMemory) WriteToStandardError("Low on memory\n");
  return result.exit_code;
}

int UsageError(const std::string& message) {
  try {
    Say(message + "\nRun with --help for more information.");
  } catch (...) {
  }
  return kExitUsage;
}

}  // namespace tatitati
