/*
 * Checks the command line parser against what it says in words: the limits and default in the
 * help, the messages that refuse clashing options, and the suggestions for other players' names
 * and time forms. Helpers put the program name before a list of strings and pass the result to
 * ParseCommandLine. The tests then look at whether options came back and at what the error says.
 * Cases sit in tables, SCOPED_TRACE names the row that failed, and the tests share no state.
 */
#include "options/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tatitati {
namespace {

// The number `--help` gives in `option`'s help (its lines joined) after `words`, or -1.
long long HelpNumber(const std::string& option, const std::string& words) {
  const std::string help = HelpText(Build::Native);
  // The space after the name keeps a longer option that begins the same way from matching.
  const auto start = help.find("  " + option + " ");
  if (start == std::string::npos) return -1;
  // An option's help ends where the next option's line starts.
  const auto end = help.find("\n  --", start + 1);
  std::string joined;
  // For the last option `end` is npos, so the size check is what stops the loop. Runs of spaces
  // and line breaks become one space and leading ones are dropped, so "at most" is found even
  // where the help wraps between the two words.
  for (auto i = start; i < end && i < help.size(); ++i)
    if (help[i] != ' ' && help[i] != '\n')
      joined += help[i];
    else if (!joined.empty() && joined.back() != ' ')
      joined += ' ';
  const auto at = joined.find(words);
  if (at == std::string::npos) return -1;
  // stoll stops at the first character that is not a digit, so text after the number does no harm.
  // It throws if no number follows `words`.
  return std::stoll(joined.substr(at + words.size()));
}

bool Accepted(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"tatitati"};
  // The pointers refer to the strings in `args`, which must outlive the parse; here only a bool
  // leaves the function.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data()).options.has_value();
}

// What --help says of each limit is what the command line takes: its largest number is
// accepted and the next refused.
TEST(Options, HelpGivesTheLimitsTheCommandLineKeeps) {
  struct Case {
    const char* option;
    const char* words;  // just before the limit in the option's help
    // Arguments put before the tested option, the same for both numbers tried.
    std::vector<std::string> others;
  };
  const Case cases[] = {
      {"--free-memory", "at most ", {"--headless"}},
      {"--scale", "1 to ", {}},
      {"--fps", "1 to ", {"--record", "run.gif"}},
      {"--threads", "1 to ", {"--record", "run.mp4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const long long most = HelpNumber(c.option, c.words);
    // HelpNumber's -1 for a missing option or phrase stops the test here, before it could be tried
    // as a limit.
    ASSERT_GT(most, 0);
    auto with = [&](long long n) {
      std::vector<std::string> args = c.others;
      args.insert(args.end(), {c.option, std::to_string(n)});
      return Accepted(args);
    };
    EXPECT_TRUE(with(most));
    // This line differs from the accepted one only in its number, so the refusal comes from the
    // limit.
    EXPECT_FALSE(with(most + 1));
  }
  // The default it gives is the one a run takes.
  std::vector<const char*> argv = {"tatitati", "--headless"};
  const auto options = ParseCommandLine(2, argv.data()).options;
  ASSERT_TRUE(options);
  EXPECT_EQ(HelpNumber("--free-memory", "default "), options->free_memory_bytes);
}

// Every rule between options refuses with its one message, in every kind of run it holds for,
// and lets the others be.
TEST(Options, RulesBetweenOptionsRefuseWithTheirMessage) {
  // Shared by three rows below: a run with no mode option, a recording and a flash report must all
  // give this same text.
  constexpr const char* kReduceCrt =
      "--flashes reduce: the reduced picture is RGB, and the crt look draws the frame's own 256 "
      "colours; use --look sharp with it";
  struct Case {
    std::vector<std::string> args;
    Build build;
    // Only the start of the message is compared, so a row may give a shortened one, as the
    // `--trace -` row with `--force` does.
    const char* error;  // "" where the command line is taken
  };
  const Case cases[] = {
      {{"--explain", "10,10"}, Build::Native, "--explain: needs --from TIME, the frame to explain"},
      {{"--headless", "--force"},
       Build::Native,
       "--force: there is no file to overwrite (it goes with --trace FILE, --record, "
       "--flash-report FILE or --export-assets)"},
      {{"--headless", "--trace", "-", "--force"}, Build::Native, "--force: there is no file"},
      {{"--headless", "--trace", "t.json", "--force"}, Build::Native, ""},
      {{"--flash-report", "--force"},
       Build::Native,
       "--force: there is no file to overwrite (--flash-report prints its table)"},
      {{"--flashes", "reduce", "--look", "crt"}, Build::Native, kReduceCrt},
      {{"--record", "x.mp4", "--flashes", "reduce", "--look", "crt"}, Build::Native, kReduceCrt},
      {{"--flash-report", "--flashes", "reduce", "--look", "crt"}, Build::Native, kReduceCrt},
      {{"--record", "x.mp4", "--flashes", "reduce"}, Build::Native, ""},
      {{"--headless", "--trace", "t.json"},
       Build::Web,
       "--trace: the browser build writes a trace to standard output only (-)"},
      {{"--headless", "--trace", "-"}, Build::Web, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"tatitati"};
    std::string line;
    for (const std::string& arg : c.args) {
      argv.push_back(arg.c_str());
      line += " " + arg;
    }
    SCOPED_TRACE(line);
    const Command command =
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), c.build, false);
    // For rows with an empty `error` this is the check that counts, since the prefix comparison
    // below then compares two empty strings.
    EXPECT_EQ(command.options.has_value(), *c.error == '\0') << command.error;
    EXPECT_EQ(command.error.substr(0, std::string(c.error).size()), c.error);
  }
}

}  // namespace
}  // namespace tatitati

namespace tatitati {
namespace {

// Unlike Accepted, returns the whole Command, so that callers can compare option values and read
// the error.
Command Parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"tatitati"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), Build::Native, false);
}

// mpv's and ffmpeg's names are taken as ours, or suggest ours where we do it another way.
TEST(Options, OtherPlayersNamesAreTakenOrSuggested) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> same;  // the command line it is taken as
  } taken[] = {
      {{"--start", "12", "--end", "13"}, {"--from", "12", "--to", "13"}},
      {{"-ss", "12", "-to", "13"}, {"--from", "12", "--to", "13"}},
      {{"--fs"}, {"--fullscreen"}},
      {{"-o", "x.mp4", "-y", "-r", "30", "-s", "320x240"},
       {"--record", "x.mp4", "--force", "--fps", "30", "--size", "320x240"}},
      {{"--output=x.gif"}, {"--record", "x.gif"}},
  };
  for (const auto& c : taken) {
    SCOPED_TRACE(c.args.front());
    // Both spellings go through the same parser and the results are compared, so the table needs
    // no parsed values of its own.
    const Command got = Parse(c.args), want = Parse(c.same);
    ASSERT_TRUE(got.options) << got.error;
    ASSERT_TRUE(want.options) << want.error;
    EXPECT_EQ(got.options->from, want.options->from);
    EXPECT_EQ(got.options->to, want.options->to);
    EXPECT_EQ(got.options->fullscreen, want.options->fullscreen);
    EXPECT_EQ(got.options->record_path, want.options->record_path);
    EXPECT_EQ(got.options->force, want.options->force);
    EXPECT_EQ(got.options->fps, want.options->fps);
    // For the size only its presence is compared; the fields above are compared by value.
    EXPECT_EQ(got.options->size.has_value(), want.options->size.has_value());
  }
  const struct {
    std::vector<std::string> args;
    // How the error must begin. The last row shows that `--start` counts as `--from`: giving both
    // is reported as `--from` given twice.
    const char* error;
  } suggested[] = {
      {{"--ab-loop-a", "3"}, "--ab-loop-a: no such option; did you mean --loop-span A,B?"},
      {{"--loop-file"}, "--loop-file: no such option; did you mean --loop?"},
      {{"-t", "5"}, "-t: no such option; did you mean --to TIME"},
      {{"-from", "3"}, "'-from': not an option; did you mean --from?"},
      {{"--start", "1", "--from", "2"}, "--from: is given twice"},
  };
  for (const auto& c : suggested) {
    SCOPED_TRACE(c.args.front());
    const Command got = Parse(c.args);
    EXPECT_FALSE(got.options);
    // rfind from position 0 can match only at the very start, so this is a "begins with" test.
    EXPECT_EQ(got.error.rfind(c.error, 0), 0u) << got.error;
  }
}

// Times as mpv and ffmpeg write them are taken; a time that is not one says the nearest form
// that is.
TEST(Options, TimesAsPlayersWriteThemAndTheNearestForm) {
  const struct {
    const char* given;
    // A plainer form of the same time: 1:02:03 is 3600 + 120 + 3 = 3723 seconds.
    const char* same;
  } taken[] = {{"00:00:12", "12"},    {"12s", "12"},       {"12 s", "12"},       {"1:05", "65"},
               {"0:01:05.5", "65.5"}, {"1:02:03", "3723"}, {"logo+2s", "logo+2"}};
  for (const auto& c : taken) {
    SCOPED_TRACE(c.given);
    const auto got = ParseTimePoint(c.given);
    ASSERT_TRUE(got);
    EXPECT_EQ(got, ParseTimePoint(c.same));
  }
  const struct {
    const char* given;
    // The form to suggest, or "" where there is none. Seconds of 60 or more carry into minutes:
    // 0:65 is 65 s, hence 1:05, and 0:61.5 gives 1:01.5.
    const char* nearest;
  } near[] = {{"12,5", "12.5"},  {"1m5s", "1:05"},      {"0:65", "1:05"},     {"F3750", "f3750"},
              {"12 sec", "12s"}, {"1h2m3s", "1:02:03"}, {"0:61.5", "1:01.5"}, {"nonsense", ""}};
  for (const auto& c : near) {
    SCOPED_TRACE(c.given);
    EXPECT_FALSE(ParseTimePoint(c.given));
    EXPECT_EQ(NearestTimePoint(c.given), c.nearest);
    // Rows with a suggestion are also tried through `--from`, to see that it reaches the user's
    // message. The "?" in the searched text marks where the suggestion ends, so a longer one would
    // not pass.
    if (*c.nearest) {
      const Command got = Parse({"--headless", "--from", c.given});
      EXPECT_NE(got.error.find(std::string("; did you mean ") + c.nearest + "?"), std::string::npos)
          << got.error;
    }
  }
}

}  // namespace
}  // namespace tatitati
