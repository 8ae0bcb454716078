#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace tatitati::testing {

struct ProgramResult {
  int exit_code = -1;
  std::string out;  // standard output, then standard error
};

// Runs a shell command, capturing what it prints on standard output (and what the command
// sends there, e.g. with 2>&1).
inline ProgramResult RunCommand(const std::string& command) {
  ProgramResult result;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    result.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Runs the built program with a shell command line of arguments, capturing what it prints.
inline ProgramResult RunProgram(const std::string& args, bool with_stderr = true) {
  return RunCommand(std::string("'") + TATITATI_BINARY + "' " + args +
                    (with_stderr ? " 2>&1" : " 2>/dev/null"));
}

}  // namespace tatitati::testing
