#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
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

// Runs the built program with a shell command line of arguments, capturing what it prints. It
// runs in a scratch folder of its own, which must be left empty: a name given without a folder
// that the program writes after all (a check that should have refused it broke) fails the test
// there and is removed, rather than landing in the folder the tests were started from.
inline ProgramResult RunProgram(const std::string& args, bool with_stderr = true) {
  static int runs = 0;
  std::string name = "run-";
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(++runs);
  const std::filesystem::path scratch = std::filesystem::path(::testing::TempDir()) / name;
  std::filesystem::create_directories(scratch);
  std::string command = "cd '";
  command += scratch.string();
  command += "' && '" TATITATI_BINARY "' ";
  command += args;
  command += with_stderr ? " 2>&1" : " 2>/dev/null";
  ProgramResult result = RunCommand(command);
  std::string left;
  for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
    left += ' ';
    left += entry.path().filename().string();
  }
  EXPECT_TRUE(left.empty()) << "the run of '" << args << "' left in its folder:" << left;
  std::filesystem::remove_all(scratch);
  return result;
}

}  // namespace tatitati::testing
