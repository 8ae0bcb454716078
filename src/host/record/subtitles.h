#pragma once

#include <vector>

#include "host/record/encoder.h"
#include "host/record/timeline.h"
#include "run/intro_texts.h"

namespace tatitati {

// The intro's texts as a recording's subtitles, Finnish ("fin") and English ("eng"), one track
// each: a text from the first recorded frame that shows it whole until the next text is shown,
// or its scene ends, or the recording does; texts first shown by the same frame are one cue, a
// line each, and the lines of a cue too short to read (under half a second) stay in the next
// cue of its scene. The recording is the span [start, end) of the run at `rate`; a text shown
// before it and still the last of its scene at its start begins at 0. `scene_starts` are the
// run's scenes' start times, in order.
std::vector<SubtitleTrack> SubtitlesOf(const std::vector<IntroText>& texts,
                                       const std::vector<Ticks>& scene_starts, Ticks start,
                                       Ticks end, FrameRate rate);

}  // namespace tatitati
