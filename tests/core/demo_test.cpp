/*
 * Plays the intro on a test machine and checks what shows from outside: the trace of its
 * operations, its exit code and the scene starts told to a listener. PlayTraced builds a fresh
 * machine for each run and splits the trace text into lines, so two runs can be compared as plain
 * strings.
 */
#include "intro/demo.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace tatitati {
namespace {

using testing::Lines;
using testing::MakeMachine;
using testing::Op;
using testing::StringOutput;

struct TracedRun {
  int exit_code = -1;
  std::vector<std::string> lines;
  std::unique_ptr<Machine> pc;
};

TracedRun PlayTraced(uint32_t free_memory = kDefaultFreeMemoryBytes) {
  TracedRun run;
  StringOutput out;
  Trace trace(out);
  run.pc = MakeMachine(DefaultProfile(), free_memory);
  run.pc->SetTrace(&trace);
  run.exit_code = PlayIntro(*run.pc);
  // Flushed before the text is split, so that nothing the trace still holds is left out of the
  // lines.
  trace.Flush();
  run.lines = Lines(out.text);
  return run;
}

TEST(Demo, RunsTheScenesBetweenModeSetsAndEndsInTextModeWithCodeZero) {
  TracedRun run = PlayTraced();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.pc->video_mode(), kModeText);
  // With fewer than two lines, size() - 2 below would wrap round to a huge index.
  ASSERT_GE(run.lines.size(), 3u);
  EXPECT_EQ(run.lines.front(), "{\"t\":0,\"op\":\"SetVideoMode\",\"mode\":19}");
  EXPECT_EQ(Op(run.lines[run.lines.size() - 2]), "SetVideoMode");
  EXPECT_NE(run.lines[run.lines.size() - 2].find("\"mode\":3}"), std::string::npos);
  EXPECT_EQ(Op(run.lines.back()), "Exit");
  EXPECT_NE(run.lines.back().find("\"code\":0}"), std::string::npos);
}

TEST(Demo, RunsAreIdenticalByteForByte) {
  EXPECT_EQ(PlayTraced().lines, PlayTraced().lines);
}

TEST(Demo, SceneListenerHearsTheScenesInOrder) {
  struct Log final : SceneListener {
    std::vector<std::pair<Scene, Ticks>> starts;
    void SceneStarted(Scene s, Ticks t) override { starts.emplace_back(s, t); }
  } log;
  auto pc = MakeMachine();
  PlayIntro(*pc, &log);
  ASSERT_EQ(log.starts.size(), 4u);
  for (int i = 0; i < kSceneCount; ++i) EXPECT_EQ(log.starts[i].first, static_cast<Scene>(i));
  // Equal ticks pass, as only a step back in time breaks the order.
  for (int i = 1; i < kSceneCount; ++i) EXPECT_LE(log.starts[i - 1].second, log.starts[i].second);
}

}  // namespace
}  // namespace tatitati
