// `tatitati --texts`, as a user runs it: the intro's words with their times, as a table or JSON,
// the same list the page's transcript and a recording's subtitles are made from.

#include <gtest/gtest.h>

#include <string>

#include "machine/machine.h"
#include "run/intro_texts.h"
#include "run_program.h"

namespace tatitati {
namespace {

using testing::RunProgram;

TEST(TextsProgram, PrintsTheListAsATableOrJson) {
  struct Case {
    const char* args;
    std::string expected;
  };
  const std::vector<IntroText> texts = IntroTexts(DefaultProfile(), kDefaultFreeMemoryBytes);
  const Case cases[] = {
      {"--texts", TextsTable(texts)},
      {"--texts plain", TextsTable(texts)},
      {"--texts=json", TextsJson(texts, "486dx2-66")},
      {"--texts json --machine 386sx-16",
       TextsJson(IntroTexts(*FindProfile("386sx-16"), kDefaultFreeMemoryBytes), "386sx-16")},
      {"--texts --free-memory 64319", TextsTable(IntroTexts(DefaultProfile(), 64319))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = RunProgram(c.args, false);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, c.expected);
  }
}

TEST(TextsProgram, FromAndToChooseTheTextsOnScreenBetween) {
  const std::vector<IntroText> texts = IntroTexts(DefaultProfile(), kDefaultFreeMemoryBytes);
  ASSERT_EQ(texts[5].finnish, "VORTAMI GREETS:");
  ASSERT_EQ(texts[10].finnish, "JOO KETÄÄN");
  // From the greets' start up to the first frame of "JOO KETÄÄN": the greeting and the names.
  const auto r = RunProgram("--texts --from greets --to " + texts[10].clock, false);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, TextsTable({texts.begin() + 5, texts.begin() + 10}));
  // A text is in from the frame it is first on screen: --from its own time keeps it.
  const auto last = RunProgram("--texts json --from " + texts.back().clock, false);
  EXPECT_EQ(last.out, TextsJson({texts.back()}, "486dx2-66"));
}

}  // namespace
}  // namespace tatitati
