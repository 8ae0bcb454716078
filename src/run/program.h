#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace tatitati {

struct RunResult;

// The intro's name, as the window's title gives it.
inline constexpr const char* kTitle = "TÄTITÄTI";

// The program's exit codes.
inline constexpr int kExitOk = 0;         // the intro ended, or the user or --to ended the run
inline constexpr int kExitFailure = 1;    // the program failed; a message says why
inline constexpr int kExitUsage = 2;      // a bad command line; nothing ran
inline constexpr int kExitLowMemory = 4;  // the intro's memory check failed (its own code)

// What each exit code means, as --help, the manual page and the page say it (each within a line
// of --help).
struct ExitCodeMeaning {
  int code;
  const char* meaning;
};
inline constexpr ExitCodeMeaning kExitCodes[] = {
    {kExitOk, "the intro ended, or --to or the user ended the run"},
    {kExitFailure, "the program failed, and a message says why"},
    {kExitUsage, "a bad command line: a message names the option, and nothing runs"},
    {kExitLowMemory, "the intro's memory check failed (\"Low on memory\"; see --free-memory)"},
};
// What exit code `code` means, from kExitCodes; empty for a code the program does not give.
constexpr const char* ExitMeaning(int code) {
  for (const ExitCodeMeaning& exit : kExitCodes)
    if (exit.code == code) return exit.meaning;
  return "";
}

// What DOS may report free: at most all of conventional memory. The default is the machine's,
// kDefaultFreeMemoryBytes.
inline constexpr uint32_t kMaxFreeMemoryBytes = 655'360;

// Limits of the command line's numbers.
inline constexpr int kMaxWindowScale = 16;
inline constexpr int kMaxRecordFps = 240;
inline constexpr int kMaxRecordThreads = 64;  // a recording's encoders' threads in all
inline constexpr int kMinRecordSide = 16;
inline constexpr int kMaxRecordSide = 7680;

// The program's exit code for a finished run: the intro's own, or 0 when the host ended it.
// Tells the user on standard error when the intro's memory check failed.
int ExitCodeOf(const RunResult& result);

// Writes `text` to standard error as it is, or as much as it takes; never throws and never
// fails the run (a closed or full standard error loses the message, not the exit code).
void WriteToStandardError(std::string_view text) noexcept;
// "tatitati: <line>" on standard error, the same way. Every message of the program goes here.
void Say(std::string_view line) noexcept;

// Sizes and counts as the program's last lines give them: "18.8 MB" (decimal units: bytes,
// KB, MB, GB), "4,614".
std::string FormatBytes(uint64_t bytes);
std::string FormatCount(int64_t count);

// Reports a bad command line on standard error, naming what is wrong, and returns kExitUsage.
int UsageError(const std::string& message);

}  // namespace tatitati
