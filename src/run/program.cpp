/*
 * Builds the program's messages, exit codes and number texts for every host. Say adds the prefix
 * and line end, then hands the line to one writer that bypasses stdio, and UsageError reports
 * through Say. Both swallow exceptions, so a failed message leaves the exit code as it was.
 */
#include "run/program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "run/intro_run.h"

namespace tatitati {

void WriteToStandardError(std::string_view text) noexcept {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    // A write may take only part of the text, so p and left advance by what it took. An
    // interrupted write took nothing and is tried again unchanged.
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
  // Tested first, so a run the host ended gives 0 whatever exit_code holds.
  if (result.stopped) return kExitOk;
  if (result.exit_code == kExitLowMemory) WriteToStandardError("Low on memory\n");
  return result.exit_code;
}

std::string FormatBytes(uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const char* const units[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000;
  int unit = 0;
  // One decimal; 999.95 KB reads as 1.0 MB, not 1000.0 KB.
  while (value >= 999.95 && unit < 3) {
    // 18,800,000 bytes start as 18800.0 KB and become 18.8 MB. The bound on unit keeps the index
    // inside units, so larger values stay in TB.
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string FormatCount(int64_t count) {
  const std::string digits = std::to_string(count < 0 ? -count : count);
  std::string text;
  if (count < 0) text.push_back('-');
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits is left: 4614 gets one before the 6. The test
    // on i prevents a leading one in 123456.
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

int UsageError(const std::string& message) {
  try {
    // Joining the strings can throw before Say is entered, hence a try of its own.
    Say(message + "\nRun with --help for more information.");
  } catch (...) {
  }
  return kExitUsage;
}

}  // namespace tatitati
