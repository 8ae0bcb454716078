#pragma once

#include <string>
#include <vector>

#include "flash/flash_run.h"
#include "intro/demo.h"

namespace tatitati {

// The warning a viewer gives before a run from the start plays the title: that the intro
// flashes, where (the spans the flash analysis finds on a desktop screen or a large one,
// joined), and how to see less of it.

// The spans of the report that break a threshold on either screen, in order, joined where they
// overlap or meet.
std::vector<ReducedSpan> FlashingSpans(const FlashReport& report);

// The terminal's line: "warning: the intro flashes from 0:06.262 to 0:07.147 (title) and from
// 0:11.827 to 0:20.673 (warp); h (or --flashes reduce) shows it with less flashing;
// --no-flash-warning leaves this out".
std::string FlashWarningLine(const std::vector<ReducedSpan>& spans, const SceneStarts& starts);

// The same on screen, in short lines.
std::vector<std::string> FlashWarningLines(const std::vector<ReducedSpan>& spans,
                                           const SceneStarts& starts);

}  // namespace tatitati
