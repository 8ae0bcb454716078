#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "host/output/output_file.h"
#include "host/record/progress.h"
#include "record_test_support.h"
#include "run_program.h"

namespace tatitati {
namespace {

using testing::RunProgram;
using testing::ScratchFolder;

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

// Runs a shell command, capturing what it prints on standard output and error.
testing::ProgramResult RunCommand(const std::string& command) {
  return testing::RunCommand(command + " 2>&1");
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(RecordCommandLine, UnknownKindsAndBadSizesExitTwoBeforeAnythingRuns) {
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"--record intro.avi", ".mp4, .mkv, .webm, .gif, .png"},
      {"--record intro", ".mp4, .mkv, .webm, .gif, .png"},
      {"--record intro.mp4 --size 961x720", "even"},
      {"--record intro%d%d.png", "%d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ScratchFolder folder;
    const auto r = RunProgram("--trace " + Quoted(folder / "trace.jsonl") + " " + c.args);
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_TRUE(folder.Names().empty()) << "something ran";
  }
}

TEST(RecordCommandLine, AnExistingFileIsRefusedUntouchedUnlessForced) {
  for (const char* name : {"old.mkv", "old.png", "old.gif"}) {
    SCOPED_TRACE(name);
    ScratchFolder folder;
    const std::string path = folder / name;
    std::ofstream(path) << "keep me";
    // One screenshot is the frame at --from; the others end at --to.
    const std::string end = std::string(name) == "old.png" ? "--from 1" : "--to 1";
    const std::string record = "--machine instant " + end + " --record " + Quoted(path);
    const auto refused = RunProgram(record);
    EXPECT_EQ(refused.exit_code, 1) << refused.out;
    EXPECT_NE(refused.out.find("--force"), std::string::npos) << refused.out;
    EXPECT_EQ(Contents(path), "keep me");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{name});

    const auto forced = RunProgram(record + " --force");
    EXPECT_EQ(forced.exit_code, 0) << forced.out;
    EXPECT_NE(Contents(path), "keep me");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{name});
  }
}

// Two recordings of the same run are the same file, as a user compares them: nothing in them
// comes from the moment they were made (Matroska's UIDs and date, for one).
TEST(RecordCommandLine, TheSameRunMakesTheSameFileByteForByte) {
  for (const char* kind : {"mkv", "webm", "mp4", "gif"}) {
    SCOPED_TRACE(kind);
    ScratchFolder folder;
    std::string made[2];
    for (std::string& contents : made) {
      const std::string path = folder / (std::string("run.") + kind);
      const auto r =
          RunProgram("--quiet --force --from warp --to warp+0.3 --record " + Quoted(path));
      ASSERT_EQ(r.exit_code, 0) << r.out;
      contents = Contents(path);
    }
    EXPECT_FALSE(made[0].empty());
    EXPECT_TRUE(made[0] == made[1]) << "the two files differ";
  }
}

TEST(RecordCommandLine, AFileThatCannotBeWrittenFailsWithExitOneAndLeavesNothing) {
  for (const char* kind : {"mkv", "mp4", "gif", "png", "webm"}) {
    SCOPED_TRACE(kind);
    ScratchFolder folder;
    // One screenshot is the frame at --from; the others end at --to.
    const std::string span = std::string(kind) == "png" ? "--from 2 " : "--to 2 ";
    // A full disk: a name that leads to /dev/full.
    const std::string full = folder / (std::string("full.") + kind);
    ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0);
    const auto r = RunProgram(span + "--force --record " + Quoted(full));
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("No space left on device"), std::string::npos) << r.out;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"full." + std::string(kind)});

    const std::string missing = folder / (std::string("no/such/folder/x.") + kind);
    const auto m = RunProgram(span + "--record " + Quoted(missing));
    EXPECT_EQ(m.exit_code, 1) << m.out;
    EXPECT_NE(m.out.find(missing), std::string::npos) << m.out;
    EXPECT_NE(m.out.find("No such file or directory"), std::string::npos) << m.out;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"full." + std::string(kind)});
  }
}

TEST(RecordCommandLine, CtrlCStopsRemovesTheUnfinishedFileAndExits130) {
  ScratchFolder folder;
  const std::string path = folder / "whole.mp4";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(TATITATI_BINARY, TATITATI_BINARY, "--record", path.c_str(), "--quiet",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Once the recording is under way (its unfinished file is there), interrupt it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (folder.Names().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_TRUE(folder.Names().empty());
}

TEST(RecordProgress, OneSelfUpdatingLineOnATerminalOnly) {
  ScratchFolder folder;
  const std::string record = "--machine instant --from 20 --to 23 --force --record ";
  // Standard error is no terminal here: only the last line, what was written.
  const auto plain = RunProgram(record + Quoted(folder / "a.mkv"));
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.out.rfind("tatitati: wrote " + folder / "a.mkv" + " (", 0), 0u) << plain.out;
  EXPECT_EQ(plain.out.find('\n'), plain.out.size() - 1) << plain.out;

  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to make a terminal";
  // Long enough for the line to be redrawn with the speed (at most ten times a second).
  const std::string longer = "--machine instant --from 20 --to 35 --force --record ";
  auto on_terminal = [&](const std::string& extra) {
    const std::string command =
        std::string("'") + TATITATI_BINARY + "' " + longer + Quoted(folder / "b.mkv") + extra;
    return RunCommand("/usr/bin/script -qec " + Quoted(command) + " /dev/null");
  };
  const auto shown = on_terminal("");
  EXPECT_EQ(shown.exit_code, 0) << shown.out;
  EXPECT_NE(shown.out.find("b.mkv: "), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("frames"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("x real time"), std::string::npos) << shown.out;
  // The last line replaces the progress line.
  EXPECT_NE(shown.out.find("\x1b[Ktatitati: wrote "), std::string::npos) << shown.out;
  // --quiet hides the progress line, not the last one.
  const auto quiet = on_terminal(" --quiet");
  EXPECT_EQ(quiet.exit_code, 0) << quiet.out;
  EXPECT_EQ(quiet.out.rfind("tatitati: wrote " + folder / "b.mkv" + " (", 0), 0u) << quiet.out;
  EXPECT_EQ(quiet.out.find("\x1b[K"), std::string::npos) << quiet.out;
}

// As a user sees it in a terminal 80 (or 40, or $COLUMNS 50) columns wide: every state of the
// progress line fits in a row, so that it is rewritten in place and leaves no stale lines.
TEST(RecordProgress, FitsTheTerminalsWidth) {
  ScratchFolder folder;
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to make a terminal";
  struct Case {
    int stty_columns;
    const char* columns;  // $COLUMNS, or none
    int width;            // what the line must stay under
  } cases[] = {{80, nullptr, 80}, {40, nullptr, 40}, {0, "50", 50}, {120, "50", 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::string command = c.stty_columns ? fmt::format("stty cols {}; ", c.stty_columns) : "";
    command +=
        std::string(c.columns ? "export COLUMNS=" + std::string(c.columns) : "unset COLUMNS") +
        "; '" + TATITATI_BINARY + "' --force --size 320x240 --record " + Quoted(folder / "x.mp4");
    const auto shown = RunCommand("/usr/bin/script -qec " + Quoted(command) + " /dev/null");
    ASSERT_EQ(shown.exit_code, 0) << shown.out;
    int drawn = 0;
    std::size_t line_start = 0;
    for (std::size_t at = 0; at <= shown.out.size(); ++at) {
      if (at < shown.out.size() && shown.out[at] != '\r' && shown.out[at] != '\n') continue;
      std::string row = shown.out.substr(line_start, at - line_start);
      line_start = at + 1;
      for (std::size_t k; (k = row.find("\x1b[K")) != std::string::npos;) row.erase(k, 3);
      // The program's own lines (the last one, a note on the size) are written once, not
      // rewritten in place.
      if (row.rfind("tatitati: ", 0) == 0 || row.empty()) continue;
      ++drawn;
      EXPECT_LT(row.size(), static_cast<std::size_t>(c.width)) << row;
    }
    EXPECT_GT(drawn, 0) << shown.out;
  }
}

TEST(RecordProgress, ShortensStepByStep) {
  // 12.3 s of 65.8 recorded in 0.8 s: the whole line is 82 characters.
  const ProgressState state{static_cast<Ticks>(12.3 * kTicksPerSecond),
                            static_cast<Ticks>(65.8 * kTicksPerSecond), 862, 0.8};
  const std::string whole = "x.mp4: " + FormatProgress(state);
  EXPECT_EQ(FitProgressLine("x.mp4", state, 200), whole);
  std::size_t before = whole.size();
  for (int columns = 100; columns >= 8; --columns) {
    const std::string line = FitProgressLine("x.mp4", state, columns);
    EXPECT_LT(line.size(), static_cast<std::size_t>(columns)) << line;
    EXPECT_LE(line.size(), before) << line;
    EXPECT_TRUE(line.rfind("x.mp4: 12.3 / 65.8 s", 0) == 0 || line.rfind("12.3", 0) == 0) << line;
    before = line.size();
  }
}

TEST(OutputFile, NothingUntilCommittedAndNothingLeftWhenAbandoned) {
  ScratchFolder folder;
  const std::string path = folder / "out.bin";
  {
    OutputFile file(path, false);
    file.Write("abc", 3);
    EXPECT_EQ(folder.Names().size(), 1u);
    EXPECT_NE(folder.Names()[0], "out.bin") << "written under another name first";
  }
  EXPECT_TRUE(folder.Names().empty());
  {
    OutputFile file(path, false);
    file.Write("abc", 3);
    file.Commit();
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.bin"});
  EXPECT_EQ(Contents(path), "abc");
}

}  // namespace
}  // namespace tatitati
