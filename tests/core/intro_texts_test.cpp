// The intro's words as text: every line it writes, as the screen shows it, with the time and the
// frame it is first on screen whole, and its English.

#include "run/intro_texts.h"

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "run/run_map.h"
#include "run/time_point.h"

namespace tatitati {
namespace {

const std::vector<IntroText>& DefaultTexts() {
  static const std::vector<IntroText> texts = IntroTexts(DefaultProfile(), kDefaultFreeMemoryBytes);
  return texts;
}

TEST(IntroTexts, EveryLineInOrderWithItsScene) {
  const SceneStarts starts = MapRun(DefaultProfile(), kDefaultFreeMemoryBytes).scene_starts;
  struct Line {
    const char* finnish;
    Scene scene;
  };
  const Line expected[] = {
      {"VORTAMI PERCENTS", Scene::Title},
      {"'TÄTITÄTI'", Scene::Title},
      {"AINOO MUSA LÄHTEE", Scene::Title},
      {"TÄDIN RAIPASTA!", Scene::Title},
      {"ON TAINNUT TÄTI KYLLÄ NAPSII TAIKANAPPEI", Scene::Title},
      {"VORTAMI GREETS:", Scene::Greets},
      {"VELTOR", Scene::Greets},
      {"KASUNI", Scene::Greets},
      {"TIPARO", Scene::Greets},
      {"HUMELI", Scene::Greets},
      {"JOO KETÄÄN", Scene::Greets},
      {"ENNENKÄÄN OLLA", Scene::Greets},
      {"TUNNETTU.", Scene::Greets},
      {"TÄDIT LÄKS. NIIN MEKIN.", Scene::Greets},
      {"PIDÄS KIVAA, SYÖ LIHAA.", Scene::Greets},
      {"- VORTAMI 1997 -", Scene::Greets},
      {"AIKAAMME  EDELLÄ", Scene::Greets},
      {"JA TERKKUI MEIÄN TOF-INTROLLE", Scene::Greets},
  };
  const std::vector<IntroText>& texts = DefaultTexts();
  ASSERT_EQ(texts.size(), std::size(expected));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].finnish);
    EXPECT_EQ(texts[i].finnish, expected[i].finnish);
    const Scene scene = expected[i].scene;
    EXPECT_GE(texts[i].time, *starts[static_cast<int>(scene)]);
    if (scene == Scene::Title) {
      EXPECT_LT(texts[i].time, *starts[static_cast<int>(Scene::Warp)]);
    }
    if (i > 0) {
      EXPECT_GE(texts[i].time, texts[i - 1].time);
    }
  }
  // The greeted names are written after five spaces, in a call of their own: one line each.
  EXPECT_EQ(texts[6].column, 5);
  // The title's closing line fills the 40 columns.
  EXPECT_EQ(texts[4].column, 0);
}

TEST(IntroTexts, TimesFollowTheOneRule) {
  for (const IntroText& text : DefaultTexts()) {
    SCOPED_TRACE(text.finnish);
    EXPECT_EQ(text.frame, FirstFrameAt(text.time));
    EXPECT_EQ(text.clock, FormatClock(text.time));
    // The time written reads back to the same frame, as every time the program writes.
    const std::optional<TimePoint> point = ParseTimePoint(text.clock);
    ASSERT_TRUE(point && std::holds_alternative<Ticks>(*point));
    EXPECT_EQ(FirstFrameAt(std::get<Ticks>(*point)), text.frame);
  }
}

TEST(IntroTexts, EveryTextHasItsEnglish) {
  for (const IntroText& text : DefaultTexts()) {
    SCOPED_TRACE(text.finnish);
    EXPECT_FALSE(text.english.empty());
    EXPECT_EQ(EnglishOf(text.finnish), text.english);
  }
  EXPECT_EQ(DefaultTexts()[13].english, "THE AUNTIES LEFT. SO DO WE.");
  EXPECT_EQ(EnglishOf("NOT THE INTRO'S"), std::nullopt);
}

TEST(IntroTexts, TheMemoryChecksEndSaysSo) {
  // Too little memory for the warp's buffer: the title, then the message, and the run ends.
  const std::vector<IntroText> texts = IntroTexts(DefaultProfile(), 64319);
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts.back().finnish, "Low on memory");
  EXPECT_EQ(texts.back().english, "Low on memory");
  EXPECT_EQ(texts.back().frame, MapRun(DefaultProfile(), 64319).last_frame);
}

TEST(IntroTexts, OtherMachinesWriteTheSameWordsAtTheirOwnTimes) {
  const std::vector<IntroText> slow = IntroTexts(*FindProfile("386sx-16"), kDefaultFreeMemoryBytes);
  ASSERT_EQ(slow.size(), DefaultTexts().size());
  for (std::size_t i = 0; i < slow.size(); ++i)
    EXPECT_EQ(slow[i].finnish, DefaultTexts()[i].finnish);
  EXPECT_NE(slow.back().time, DefaultTexts().back().time);
}

TEST(IntroTexts, TableLinesUpByCharacters) {
  const std::string table = TextsTable(DefaultTexts());
  EXPECT_EQ(table.substr(0, table.find('\n')),
            "time      frame  Finnish                                   English");
  // "ÄÄ" is four bytes and two columns: the English starts in the column every line has it in.
  const std::size_t at = table.find("JOO KETÄÄN");
  ASSERT_NE(at, std::string::npos);
  const std::size_t start = table.rfind('\n', at) + 1;
  const std::string line = table.substr(start, table.find('\n', at) - start);
  EXPECT_EQ(line.substr(line.size() - std::string("YEAH, NOBODY").size()), "YEAH, NOBODY");
  EXPECT_EQ(line.size() - 2 /* each Ä's second byte */, 10u + 7u + 42u + 12u);
}

TEST(IntroTexts, JsonEscapesAndListsEveryField) {
  IntroText text;
  text.frame = 7;
  text.time = FromMicroseconds(100000);
  text.clock = "0:00.100";
  text.finnish = "\"TÄ\\";
  text.english = "a\tb";
  text.row = 3;
  text.column = 1;
  EXPECT_EQ(TextsJson({text}, "486dx2-66"),
            "{\"machine\": \"486dx2-66\", \"texts\": [\n"
            "  {\"frame\": 7, \"time\": \"0:00.100\", \"us\": 100000, \"row\": 3, \"column\": 1, "
            "\"fi\": \"\\\"TÄ\\\\\", \"en\": \"a\\u0009b\"}\n]}\n");
  EXPECT_EQ(TextsJson({}, "x"), "{\"machine\": \"x\", \"texts\": []}\n");
}

}  // namespace
}  // namespace tatitati
