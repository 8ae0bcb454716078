// --flash-report as a user runs it: the table, the JSON, and the README's statement of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/profile.h"
#include "run_program.h"

namespace tatitati {
namespace {

// The report as a user reads it: a table for the whole intro and its last line, the same on
// every run; the reduced picture's report passes; the JSON for programs.
TEST(FlashReportProgram, PrintsTheTableAndSaysWhetherTheRunPasses) {
  using testing::RunProgram;
  const auto first = RunProgram("--flash-report", false);
  ASSERT_EQ(first.exit_code, 0) << first.out;
  EXPECT_EQ(RunProgram("--flash-report", false).out, first.out);
  EXPECT_NE(first.out.find("  start      end        scene   flashes/s  area   threshold\n"),
            std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find(" warp    "), std::string::npos);
  EXPECT_NE(first.out.find("general\n"), std::string::npos);
  EXPECT_EQ(first.out.substr(first.out.rfind('\n', first.out.size() - 2) + 1),
            "The run fails: it breaks a flash threshold, on a desktop screen and a large one.\n");

  const auto reduced = RunProgram("--flash-report --flashes reduce --from warp --to logo", false);
  ASSERT_EQ(reduced.exit_code, 0) << reduced.out;
  EXPECT_NE(reduced.out.find("The run passes: no span breaks a flash threshold"), std::string::npos)
      << reduced.out;

  // A run the memory check ends is measured up to there, and exits as such a run does.
  const auto low = RunProgram("--flash-report --free-memory 1000", false);
  EXPECT_EQ(low.exit_code, 4) << low.out;
  EXPECT_NE(low.out.find(" title   "), std::string::npos) << low.out;

  const std::string json_path = ::testing::TempDir() + "flash-report-test.json";
  std::remove(json_path.c_str());
  const auto json = RunProgram("--flash-report '" + json_path + "' --from warp --to logo");
  ASSERT_EQ(json.exit_code, 0) << json.out;
  std::ifstream in(json_path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("{\"machine\":\"486dx2-66\",\"flashes\":\"original\",\"look\":\"sharp\"", 0),
            0u)
      << text;
  EXPECT_NE(text.find("\"passes\":false"), std::string::npos);
  EXPECT_NE(text.find("\"threshold\":\"general\""), std::string::npos);
  // An existing file is kept without --force.
  const auto again = RunProgram("--flash-report '" + json_path + "'");
  EXPECT_EQ(again.exit_code, 1) << again.out;
  std::remove(json_path.c_str());
}

// The README's table of results, row by row, against the program's report on each machine:
// whether each screen passes, and where its first span starts and ends.
TEST(FlashReportProgram, TheReadmeStatesTheResultOnEveryMachine) {
  std::ifstream in(std::string(TATITATI_SOURCE_DIR) + "/README.md");
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const Profile& profile : Profiles()) {
    SCOPED_TRACE(std::string(profile.name));
    const std::string key = "| `" + std::string(profile.name) + "` | ";
    const auto at = readme.find(key);
    ASSERT_NE(at, std::string::npos);
    std::vector<std::string> cells;
    std::size_t cell = at + key.size();
    for (int i = 0; i < 3; ++i) {
      const auto end = readme.find(" | ", cell);
      cells.push_back(readme.substr(cell, std::min(end, readme.find('\n', cell)) - cell));
      cell = end + 3;
    }
    const auto report =
        testing::RunProgram("--flash-report - --machine " + std::string(profile.name), false);
    ASSERT_EQ(report.exit_code, 0);
    for (int v = 0; v < 2; ++v) {
      const auto viewing =
          report.out.find(v == 0 ? "\"name\":\"desktop\"" : "\"name\":\"large-screen\"");
      ASSERT_NE(viewing, std::string::npos);
      const bool passes =
          report.out.compare(report.out.find("\"passes\":", viewing) + 9, 4, "true") == 0;
      EXPECT_EQ(cells[v].rfind(passes ? "passes" : "fails", 0), 0u) << cells[v];
      if (passes) continue;
      auto field = [&](const char* name) {
        const auto from = report.out.find(name, viewing) + std::strlen(name) + 3;
        return report.out.substr(from, report.out.find('"', from) - from);
      };
      EXPECT_NE(cells[v].find(field("\"start\"")), std::string::npos) << cells[v];
      if (v == 0) {
        EXPECT_NE(cells[v].find(field("\"end\"")), std::string::npos) << cells[v];
      }
    }
  }
}

}  // namespace
}  // namespace tatitati
