/*
 * Recomputes the flash spans of each profile and compares them with the table compiled into the
 * page. The analyses run concurrently, but their results are collected in profile order, so the
 * position in the table matters as well as its contents. The same pass writes the results out as
 * C++ source, which becomes the failure message.
 */
#include "flash_spans.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "flash/flash_run.h"
#include "machine/profile.h"

namespace tatitati {
namespace {

// Two spans 10 to 20 and 30 to 40 named kReduced0 give "constexpr std::array<ReducedSpan, 2>
// kReduced0{{{10, 20}, {30, 40}}};". No spans give a zero-length array with empty braces.
std::string Spans(const std::string& name, const std::vector<ReducedSpan>& spans) {
  std::string text =
      "constexpr std::array<ReducedSpan, " + std::to_string(spans.size()) + "> " + name + "{{";
  for (std::size_t i = 0; i < spans.size(); ++i)
    text += (i ? ", {" : "{") + std::to_string(spans[i].start) + ", " +
            std::to_string(spans[i].end) + "}";
  return text + "}};\n";
}

// The page's table (web/src/flash_spans.cpp) is what a fresh analysis of every profile's whole
// run finds: the desktop screen's spans that break a threshold, and the reduced picture's spans.
// When they differ, the message is the table to put there.
TEST(PageFlashTable, IsWhatTheAnalysisOfEveryProfileFinds) {
  struct Found {
    std::vector<ReducedSpan> flashing, reduced;
  };
  std::vector<std::future<Found>> analyses;
  for (const Profile& profile : Profiles())
    analyses.push_back(std::async(std::launch::async, [&profile] {
      FlashRunSettings settings;
      settings.profile = &profile;
      const FlashReport report = MeasureFlashes(settings);
      Found found;
      for (const FlashSpan& span : report.viewed[0].result.spans)
        found.flashing.push_back({span.start, span.end});
      found.reduced = FindSpansToReduce(profile, kDefaultFreeMemoryBytes);
      return found;
    }));
  std::string table;
  std::string entries;
  // Equal sizes are required first, since the loop indexes the page's table by profile number.
  bool same = web::FlashTable().size() == Profiles().size();
  for (std::size_t i = 0; i < analyses.size(); ++i) {
    const Found found = analyses[i].get();
    const std::string n = std::to_string(i);
    table += Spans("kFlashing" + n, found.flashing) + Spans("kReduced" + n, found.reduced);
    entries += "    {\"" + std::string(Profiles()[i].name) + "\", kFlashing" + n + ", kReduced" +
               n + "},\n";
    // After the first difference only the comparing stops; the text is still built for the
    // remaining profiles, so the printed table is complete.
    if (!same) continue;
    const web::ProfileFlashes& kept = web::FlashTable()[i];
    auto equal = [](std::span<const ReducedSpan> a, const std::vector<ReducedSpan>& b) {
      // The size check must come first: this form of std::equal reads as many elements from b as a
      // has.
      return a.size() == b.size() &&
             std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.start == y.start && x.end == y.end;
             });
    };
    same = kept.profile == Profiles()[i].name && equal(kept.flashing, found.flashing) &&
           equal(kept.reduced, found.reduced);
  }
  table += "constexpr std::array<ProfileFlashes, " + std::to_string(analyses.size()) +
           "> kTable{{\n" + entries + "}};\n";
  EXPECT_TRUE(same) << "web/src/flash_spans.cpp's table, as the analysis finds it:\n" << table;
  const web::ProfileFlashes* dx2 = web::FlashesOf("486dx2-66");
  ASSERT_NE(dx2, nullptr);
  EXPECT_EQ(web::FlashesOf("no-such-pc"), nullptr);
}

}  // namespace
}  // namespace tatitati
