/*
 * Merges the flash spans measured on both screens into one ordered list, and words such a list as
 * a terminal line or as short lines for the screen. Both wordings print the list as given, without
 * sorting or joining, so FlashingSpans comes first.
 */
#include "flash/flash_warning.h"

#include <algorithm>

#include "run/time_point.h"

namespace tatitati {
namespace {

// "0:06.262 to 0:07.147 (title)": the scene the span starts in.
std::string SpanText(const ReducedSpan& span, const SceneStarts& starts) {
  std::string text = FormatClock(span.start) + " to " + FormatClock(span.end);
  int scene = -1;
  // The last match wins; a scene without a start is passed over, and -1 leaves the name out.
  for (int i = 0; i < kSceneCount; ++i)
    if (starts[i] && *starts[i] <= span.start) scene = i;
  if (scene >= 0) text += std::string(" (") + kSceneNames[scene] + ")";
  return text;
}

}  // namespace

std::vector<ReducedSpan> FlashingSpans(const FlashReport& report) {
  std::vector<ReducedSpan> spans;
  for (const ViewedFlashes& viewed : report.viewed)
    for (const FlashSpan& span : viewed.result.spans) spans.push_back({span.start, span.end});
  // The joining below compares with the last span only, so both screens' spans must first be in
  // order of start.
  std::sort(spans.begin(), spans.end(),
            [](const ReducedSpan& a, const ReducedSpan& b) { return a.start < b.start; });
  std::vector<ReducedSpan> joined;
  for (const ReducedSpan& span : spans) {
    // With 2 to 9 held, 3 to 5 changes nothing, and 9 to 12 extends it to 12.
    if (!joined.empty() && span.start <= joined.back().end)
      joined.back().end = std::max(joined.back().end, span.end);
    else
      joined.push_back(span);
  }
  return joined;
}

std::string FlashWarningLine(const std::vector<ReducedSpan>& spans, const SceneStarts& starts) {
  std::string line = "warning: the intro flashes";
  for (std::size_t i = 0; i < spans.size(); ++i)
    line += std::string(i == 0 ? " from " : " and from ") + SpanText(spans[i], starts);
  return line +
         "; h (or --flashes reduce) shows it with less flashing; --no-flash-warning leaves this "
         "out";
}

std::vector<std::string> FlashWarningLines(const std::vector<ReducedSpan>& spans,
                                           const SceneStarts& starts) {
  std::vector<std::string> lines = {"Warning: this intro flashes"};
  // With no spans, the heading and the keys remain.
  for (const ReducedSpan& span : spans) lines.push_back("  " + SpanText(span, starts));
  lines.emplace_back();
  lines.emplace_back("h: less flashing (--flashes reduce)");
  lines.emplace_back("any other key: play now");
  return lines;
}

}  // namespace tatitati
