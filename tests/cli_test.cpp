/*
 * Runs the built program on command lines and checks its exit code, its output and which files
 * exist afterwards: 2 for a refused command line, 1 for a trace that cannot be written, 0 for
 * success. Two tests work inside this process instead. One calls the time-point parser and
 * resolver directly; the other calls Main, so that it can read the counter of intro runs around
 * each call. Most tests walk a table of cases and put the case's text into the failure message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/app.h"
#include "run/intro_run.h"
#include "run/run_map.h"
#include "run/time_point.h"
#include "run_program.h"

namespace tatitati {
namespace {

using testing::RunProgram;

// The message has to name what was wrong and point to --help; its exact wording is left to the
// next test. The trace file serves as the sign that a run began.
TEST(CommandLine, BadUsageExitsTwoNamingTheProblemAndRunsNothing) {
  struct Case {
    const char* args;
    const char* says;
  };
  // The lone --trace follows the one the test itself passes, so it is both a repeat and without a
  // value; either complaint contains the expected word. The last two rows put the end before the
  // start, once in seconds and once by scene.
  const Case cases[] = {
      {"--bogus", "--bogus"},
      {"--machine 8086", "8086"},
      {"--free-memory lots", "--free-memory"},
      {"--free-memory 999999999", "--free-memory"},
      {"--from soon", "soon"},
      {"--to 1:75", "1:75"},
      {"--scale 0", "--scale"},
      {"--aspect round", "--aspect"},
      {"--size 960", "960"},
      {"--trace", "--trace"},
      {"extra", "extra"},
      {"--from 10 --to 5", "--from"},
      {"--from greets --to warp", "--to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string trace = ::testing::TempDir() + "cli_bad_usage.jsonl";
    // A trace left by an earlier test run would look as if this command had run something.
    std::filesystem::remove(trace);
    auto r = RunProgram(std::string("--headless --trace '") + trace + "' " + c.args);
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--help"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(trace)) << "something ran";
  }
}

// A mistyped command line is refused with exit code 2 and one message that says what is wrong
// and, where it can, what was meant; nothing runs.
TEST(CommandLine, MistypedCommandLinesGetExactMessages) {
  struct Case {
    const char* args;
    const char* says;  // the first line; "Run with --help ..." follows it
  };
  // Suggestions are checked for options, for fixed values and for times: 'Greets+5' is refused for
  // its capital yet brings up greets+5, and '1m5s' brings up 1:05. A message uses the option as it
  // was typed, so --end is not reported as --to. Offsets are held against the scene's length on
  // the default machine: logo+30 asks for 30 s of a scene that lasts 12.000 s.
  const Case cases[] = {
      {"--recrod x.mp4", "--recrod: no such option; did you mean --record?"},
      {"--frm 3", "--frm: no such option; did you mean --from?"},
      {"--bogus", "--bogus: no such option"},
      {"--machine 486dx266",
       "--machine: unknown machine '486dx266' (known: 386sx-16, 386dx-40, 486dx2-66, "
       "pentium-100, instant); did you mean 486dx2-66?"},
      {"--look crtt", "--look: 'crtt' is neither sharp nor crt; did you mean crt?"},
      {"--aspect Square", "--aspect: 'Square' is neither vga nor square; did you mean square?"},
      {"--from greet",
       "--from: 'greet' is not a time: seconds (12.5, 12s), m:ss.mmm (1:05.250), h:mm:ss "
       "(0:01:05), a scene (greets), a time into one (greets+5, warp+0:02.5), a frame (f3750) or "
       "where a run stopped (0:34.120 (greets + 2.226 s)); did you mean greets?"},
      {"--from 1m5s",
       "--from: '1m5s' is not a time: seconds (12.5, 12s), m:ss.mmm (1:05.250), h:mm:ss "
       "(0:01:05), a scene (greets), a time into one (greets+5, warp+0:02.5), a frame (f3750) or "
       "where a run stopped (0:34.120 (greets + 2.226 s)); did you mean 1:05?"},
      {"--to Greets+5",
       "--to: 'Greets+5' is not a time: seconds (12.5, 12s), m:ss.mmm (1:05.250), h:mm:ss "
       "(0:01:05), a scene (greets), a time into one (greets+5, warp+0:02.5), a frame (f3750) or "
       "where a run stopped (0:34.120 (greets + 2.226 s)); did you mean greets+5?"},
      {"--start 1 --end x",
       "--end: 'x' is not a time: seconds (12.5, 12s), m:ss.mmm (1:05.250), "
       "h:mm:ss (0:01:05), a scene (greets), a time into one (greets+5, warp+0:02.5), a frame "
       "(f3750) or where a run stopped (0:34.120 (greets + 2.226 s))"},
      {"--headless --record v.mp4", "--headless and --record are two kinds of run: choose one"},
      {"--record x.mkv --export-assets d",
       "--record and --export-assets are two kinds of run: choose one"},
      {"--headless --from logo+30",
       "--from: 'logo+30' is past the end of the logo, which lasts 12.000 s on 486dx2-66"},
      {"--headless --to greets+40",
       "--to: 'greets+40' is past the end of the greets, which lasts 33.949 s on 486dx2-66"},
      {"--texts xml", "--texts: 'xml' is neither plain nor json"},
      {"--texts --headless", "--headless and --texts are two kinds of run: choose one"},
      {"--texts --force", "--force: there is no file to overwrite (--texts prints its list)"},
      {"--texts --trace t.jsonl",
       "--trace: does nothing with --texts; it goes with a window, "
       "--headless, --record or --explain"},
      {"--record shot.png --from 10 --to 12",
       "--to: a .png is one screenshot, the frame at --from; for every frame up to --to, name a "
       "sequence with %d (e.g. --record frame-%05d.png)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // The cases name relative files such as v.mp4 and t.jsonl, so each runs from inside an empty
    // folder, where any output would land. The binary's path is used after the cd and therefore
    // must not be relative.
    const std::string folder = ::testing::TempDir() + "cli_mistyped";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto r =
        testing::RunCommand("cd '" + folder + "' && '" + TATITATI_BINARY + "' " + c.args + " 2>&1");
    EXPECT_EQ(r.exit_code, 2);
    // Equality rather than a search: a second complaint or any stray output fails the case. The
    // 2>&1 in the command brings error output into r.out as well.
    EXPECT_EQ(r.out,
              std::string("tatitati: ") + c.says + "\nRun with --help for more information.\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "something ran";
    std::filesystem::remove_all(folder);
  }
}

// The crt look goes with a window, PNG frames or a video tall enough for it; anything else is
// refused before anything runs, naming what to change.
TEST(CommandLine, CrtLookIsRefusedWhereItCannotBeShown) {
  struct Case {
    const char* args;
    const char* says;
  };
  // $F stands for a path in the test's temporary directory, filled in below. The size cases expect
  // the message to give the height of the picture in rows, since that is what decides whether the
  // look fits.
  const Case cases[] = {
      {"--look round", "'round' is neither sharp nor crt"},
      {"--headless --look crt", "--look: does nothing with --headless"},
      {"--record $F.gif --look crt", "a GIF keeps each frame's own 256 colours"},
      {"--record $F.mp4 --look crt --size 640x480", "--size: 640x480 holds a picture 480 rows"},
      {"--record $F.mkv --look crt --size 320x200", "picture 200 rows high"},
      {"--record $F.webm --look crt --aspect square --size 1200x598", "picture 598 rows high"},
      {"--record $F.png --look crt --size 640x480", "--size: 640x480 holds a picture 480 rows"},
      {"--record $F.png --look crt --aspect square --size 1000x599", "picture 599 rows high"},
      {"--record $F.png --look crt --size 320x200", "--size"},
  };
  const std::string base = ::testing::TempDir() + "cli_crt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string args = c.args;
    // Replaces the first $F, and no case has more than one; the cases without it run as they
    // stand.
    if (const auto at = args.find("$F"); at != std::string::npos) args.replace(at, 2, base);
    auto r = RunProgram(args);
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    // Each extension is looked for after each case, so a file written under another kind than the
    // one asked for is noticed too.
    for (const char* ext : {".gif", ".mp4", ".mkv", ".webm", ".png"})
      EXPECT_FALSE(std::filesystem::exists(base + ext)) << "something ran";
  }
  // A crt PNG without --size is 1600 x 1200.
  const std::string shot = base + "-ok.png";
  // Without this, a file from an earlier run would satisfy the check that the screenshot exists.
  std::filesystem::remove(shot);
  auto r = RunProgram("--record '" + shot + "' --look crt --from 3 --quiet");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(std::filesystem::exists(shot));
  std::filesystem::remove(shot);
}

// Given twice, one of two values would be ignored: refused, naming the option, whichever form
// each takes.
TEST(CommandLine, RepeatedOptionIsRefusedNamingIt) {
  struct Case {
    const char* args;
    const char* says;
  };
  // The same value twice (--from 1 --from 1) is refused like two different ones, so is a flag
  // without a value, and `--to 1` counts as the same option as `--to=2`.
  const Case cases[] = {
      {"--headless --machine instant --machine 386sx-16", "--machine: is given twice"},
      {"--headless --headless", "--headless: is given twice"},
      {"--headless --to 1 --to=2", "--to: is given twice"},
      {"--headless --from 1 --from 1", "--from: is given twice"},
      {"--record a.mkv --record b.mkv", "--record: is given twice"},
      {"--record a.mkv --format mkv --format webm", "--format: is given twice"},
      {"--export-assets a --export-assets b", "--export-assets: is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = RunProgram(c.args);
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

// --format names the kind of a recording whatever its name, and must name a kind it writes.
TEST(CommandLine, FormatNamesTheKindOfARecording) {
  // The extension .out says nothing about the kind, so the GIF below can come from --format alone.
  const std::string gif = ::testing::TempDir() + "cli_format.out";
  std::filesystem::remove(gif);
  auto r = RunProgram("--record '" + gif + "' --format gif --machine instant --to 0.5 --quiet");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // Looks at the content, not the name: a GIF of this version begins with these six bytes.
  EXPECT_EQ(testing::RunCommand("head -c 6 '" + gif + "'").out, "GIF89a");
  // Removed before the next command, so that an existing file cannot be the reason for its
  // refusal.
  std::filesystem::remove(gif);
  r = RunProgram("--record '" + gif + "' --format avi");
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_NE(r.out.find("--format: 'avi' is none of the kinds it can write"), std::string::npos)
      << r.out;
  // A known kind this time, refused because a headless run makes no recording for it to apply to.
  r = RunProgram("--headless --format mkv");
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_NE(r.out.find("--format: does nothing with --headless"), std::string::npos) << r.out;
}

TEST(CommandLine, HelpAndVersionExitZero) {
  auto help = RunProgram("--help");
  EXPECT_EQ(help.exit_code, 0);
  for (const char* word : {"--headless", "--trace", "--machine", "--free-memory", "486dx2-66",
                           "title", "greets", "Exit codes"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  // Every line within 80 columns, as a terminal shows it (a character is one column).
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    // Counts the bytes that do not continue a UTF-8 character; continuation bytes have the form
    // 10xxxxxx, so masked with 0xc0 they give 0x80. An é is the bytes c3 a9: c3 masks to c0 and
    // counts, a9 masks to 80 and does not, which makes one column.
    const auto columns = std::count_if(line.begin(), line.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    });
    EXPECT_LE(columns, 80) << line;
  }
  auto version = RunProgram("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_NE(version.out.find("tatitati"), std::string::npos);
}

// These command lines are valid, so the failure is exit code 1, not the 2 of bad usage, and the
// message must give both the path and the system's reason.
TEST(CommandLine, TraceThatCannotBeWrittenFailsWithExitOne) {
  struct Case {
    const char* path;
    const char* reason;
  };
  // The two cases fail at different moments. The first file cannot be opened at all; /dev/full
  // opens normally and refuses the data when it is written, so an error that comes up late must
  // reach the exit code too.
  const Case cases[] = {
      {"/nonexistent-dir/trace.jsonl", "No such file or directory"},
      {"/dev/full", "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = RunProgram(std::string("--headless --machine instant --trace ") + c.path);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(c.path), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
  }
}

TEST(CommandLine, TimePointsParse) {
  struct Case {
    const char* text;
    // No value means that the text must be refused.
    std::optional<TimePoint> want;
  };
  // Minutes and seconds add up: 1:05.25 is 60 + 5.25 s, or 65,250,000 microseconds. After a colon
  // the seconds stay below 60, and a fraction is taken in the last part alone, so 1:60 and 1.5:00
  // fail. In the stop message's form the time before the bracket is the result, but the bracket
  // must still be well formed and name a real scene. Scene names and the f of a frame are lower
  // case.
  const Case cases[] = {
      {"0", TimePoint{Ticks{0}}},
      {"12.5", TimePoint{FromMicroseconds(12'500'000)}},
      {"1:05.25", TimePoint{FromMicroseconds(65'250'000)}},
      {"greets", TimePoint{Scene::Greets}},
      {"-1", std::nullopt},
      {"1:60", std::nullopt},
      {"1.5:00", std::nullopt},
      {"", std::nullopt},
      {"Title", std::nullopt},
      // A time into a scene, and the stop message's own form.
      {"greets+5", TimePoint{SceneOffset{Scene::Greets, FromMicroseconds(5'000'000)}}},
      {"warp+0:02.5", TimePoint{SceneOffset{Scene::Warp, FromMicroseconds(2'500'000)}}},
      {"logo + 3.563 s", TimePoint{SceneOffset{Scene::Logo, FromMicroseconds(3'563'000)}}},
      {"title+0", TimePoint{SceneOffset{Scene::Title, Ticks{0}}}},
      {"0:23.456 (logo + 3.563 s)", TimePoint{FromMicroseconds(23'456'000)}},
      {"0:23.456 (logo + x s)", std::nullopt},
      {"0:23.456 (cube + 1 s)", std::nullopt},
      {"greets+", std::nullopt},
      {"greets-5", std::nullopt},
      {"greets+1:60", std::nullopt},
      {"+5", std::nullopt},
      {"5+greets", std::nullopt},
      // A frame by its number.
      {"f3750", TimePoint{FrameNumber{3750}}},
      {"f0", TimePoint{FrameNumber{0}}},
      {"f", std::nullopt},
      {"f-1", std::nullopt},
      {"f12x", std::nullopt},
      {"F12", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTimePoint(c.text), c.want) << c.text;
  // A time into a scene is that far after the scene's start on the machine that runs it.
  // A frame or a time in seconds needs no map of the run; a scene does.
  RunMapOnce map(DefaultProfile(), kDefaultFreeMemoryBytes);
  // This has to come before the scenes are resolved: `map` makes its run on demand, and IfMade can
  // show that none was needed only while nothing has asked for one. The point that is not given
  // comes back empty.
  const auto [frame, none] = ResolveTimePoints(ParseTimePoint("f3750"), std::nullopt, map);
  EXPECT_EQ(frame, RetraceStart(3750));
  EXPECT_FALSE(none);
  EXPECT_EQ(map.IfMade(), nullptr);
  // Worked out by a run apart from `map`, so the expected times do not come from the object under
  // test, and the last check still tells whether resolving a scene filled it.
  const auto starts = SceneStartTimes(MapRun(DefaultProfile(), kDefaultFreeMemoryBytes));
  const auto [into, plain] =
      ResolveTimePoints(ParseTimePoint("greets+5"), ParseTimePoint("greets"), map);
  // Entry 3 is the start of the greets, and greets+5 lies 5,000,000 microseconds after it.
  EXPECT_EQ(into, starts[3] + FromMicroseconds(5'000'000));
  EXPECT_EQ(plain, starts[3]);
  EXPECT_NE(map.IfMade(), nullptr);
}

// A command plays the intro once to know the run (its scenes' starts and its end), whichever
// checks and host want that, and once to show it: a run to one frame twice, however its times
// are given, a recording too, and a reduced-flash recording a third time to find the spans to
// reduce.
TEST(CommandLine, ACommandPlaysTheIntroOnceToMapItAndOnceToShowIt) {
  // Both recording cases write this one file; the second finds the first one's there, so they pass
  // --force.
  const std::string video = ::testing::TempDir() + "cli_runs.mp4";
  struct Case {
    // One string for each argument, as no shell splits them for Main.
    std::vector<std::string> args;
    // An upper limit: a command that manages with fewer runs passes as well.
    int64_t most_runs;
  };
  const Case cases[] = {
      {{"--headless", "--from", "greets+5", "--to", "greets+6"}, 2},
      {{"--headless", "--from", "5", "--to", "6"}, 2},
      {{"--record", video, "--force", "--quiet", "--from", "greets+5", "--to", "greets+6"}, 2},
      {{"--record", video, "--force", "--quiet", "--flashes", "reduce", "--from", "greets+5",
        "--to", "greets+6"},
       3},
  };
  for (const Case& c : cases) {
    // The pointers refer to strings held by `cases`, which outlive the call to Main.
    std::vector<const char*> argv = {"tatitati"};
    for (const std::string& arg : c.args) argv.push_back(arg.c_str());
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " ...");
    // The counter belongs to this process, which is why Main is called directly: runs in a
    // separately started program would not show in it. It also holds the runs of earlier cases, so
    // what counts is the difference: from 4 to 6 is 2 runs.
    const int64_t before = IntroRunsStarted();
    EXPECT_EQ(Main(static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_LE(IntroRunsStarted() - before, c.most_runs);
  }
  std::filesystem::remove(video);
}

}  // namespace
}  // namespace tatitati
