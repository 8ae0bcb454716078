// --explain as a user runs it: the program's explanation of a pixel and the trace it writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_support.h"

namespace tatitati {
namespace {

using testing::Lines;
using testing::Op;
using testing::RunProgram;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The line number a line of the explanation names after `lead` ("written by line N, ..."),
// and the trace line it quotes.
struct Named {
  uint32_t line = 0;
  std::string quoted;
};
Named NamedAfter(const std::string& text, const std::string& lead) {
  Named named;
  const auto at = text.find(lead + "line ");
  if (at == std::string::npos) return named;
  const auto number = at + lead.size() + 5;
  named.line = static_cast<uint32_t>(std::stoul(text.substr(number)));
  const auto json = text.find('{', number);
  named.quoted = text.substr(json, text.find('\n', json) - json);
  return named;
}

// As a user checks it: the program's explanation names lines of the trace it wrote, which hold
// the calls it prints, and that trace is the one a headless run writes.
TEST(Provenance, ExplainNamesLinesOfTheTraceItWrites) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "explain";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string t = (dir / "t.jsonl").string();
  const auto r = RunProgram("--explain 160,100 --from greets+2 --trace '" + t + "'", false);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.rfind("pixel 160,100 of frame ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("palette index 0: DAC 0,0,0 (6-bit), colour #000000\n"), std::string::npos)
      << r.out;
  const std::vector<std::string> lines = Lines(ReadFile(t));
  for (const char* lead : {"written by ", "set by "}) {
    SCOPED_TRACE(lead);
    const Named named = NamedAfter(r.out, lead);
    ASSERT_GE(named.line, 1u) << r.out;
    ASSERT_LE(named.line, lines.size());
    EXPECT_EQ(lines[named.line - 1], named.quoted);
  }
  EXPECT_EQ(Op(NamedAfter(r.out, "written by ").quoted), "SetVideoMode");

  const std::string headless = (dir / "headless.jsonl").string();
  ASSERT_EQ(RunProgram("--headless --trace '" + headless + "'").exit_code, 0);
  EXPECT_EQ(ReadFile(t), ReadFile(headless));

  const auto palette = RunProgram("--explain palette --from logo+0.5 --machine 386sx-16", false);
  ASSERT_EQ(palette.exit_code, 0);
  EXPECT_EQ(Lines(palette.out).size(), 257u);
  EXPECT_NE(palette.out.find("\n  2: DAC 0,42,0 (6-bit), colour #00aa00, set by line "),
            std::string::npos)
      << palette.out;
}

TEST(Provenance, ExplainRefusesWhatItCannotAnswerAndWritesNothing) {
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"--explain 320,0 --from 1", "'320,0'"},
      {"--explain 5 --from 1", "'5'"},
      {"--explain 5,-1 --from 1", "'5,-1'"},
      {"--explain colours --from 1", "'colours'"},
      {"--explain 5,5", "needs --from"},
      {"--explain 5,5 --from 1 --to 2", "--to"},
      {"--explain 5,5 --from 1 --headless", "--headless"},
  };
  const std::string trace = ::testing::TempDir() + "explain_refused.jsonl";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::filesystem::remove(trace);
    const auto r = RunProgram(std::string(c.args) + " --trace '" + trace + "'");
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(trace));
  }
}

}  // namespace
}  // namespace tatitati
