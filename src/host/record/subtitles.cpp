#include "host/record/subtitles.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "machine/time.h"

namespace tatitati {
namespace {

// A cue shorter than this is read with the next one.
constexpr Ticks kShortestCue = kTicksPerSecond / 2;

// The time of the first frame of the recording at or after `t` (a run's time), from the
// recording's start: 0 for a time before it.
Ticks ShownAt(Ticks t, Ticks start, FrameRate rate) {
  if (t <= start) return 0;
  // An estimate from below, then the frames up to it.
  int64_t k = (t - start) / (rate.den * kTicksPerSecond) * rate.num;
  while (RecordedFrameTime(rate, k) < t - start) ++k;
  return RecordedFrameTime(rate, k);
}

// When the scene under way at `t` (a run's time) ends: the next scene's start, or none.
Ticks SceneEnd(const std::vector<Ticks>& scene_starts, Ticks t) {
  for (const Ticks scene : scene_starts)
    if (scene > t) return scene;
  return INT64_MAX;
}

}  // namespace

std::vector<SubtitleTrack> SubtitlesOf(const std::vector<IntroText>& texts,
                                       const std::vector<Ticks>& scene_starts, Ticks start,
                                       Ticks end, FrameRate rate) {
  std::vector<SubtitleTrack> tracks = {{"fin", "Suomi", {}}, {"eng", "English", {}}};
  const Ticks length = end - start;
  const auto shown = [&](Ticks t) { return std::min(length, ShownAt(t, start, rate)); };
  // The texts first on screen in one frame of the run make one cue, a line each; a cue too
  // short to read goes on in the next of its scene.
  std::string carried_finnish, carried_english;
  for (std::size_t i = 0, next = 0; i < texts.size(); i = next) {
    const Ticks at = RetraceStart(texts[i].frame);
    std::string finnish = carried_finnish, english = carried_english;
    for (next = i; next < texts.size() && texts[next].frame == texts[i].frame; ++next) {
      const std::string& translation =
          texts[next].english.empty() ? texts[next].finnish : texts[next].english;
      finnish += (finnish.empty() ? "" : "\n") + texts[next].finnish;
      english += (english.empty() ? "" : "\n") + translation;
    }
    const Ticks scene_end = SceneEnd(scene_starts, at);
    const bool next_in_scene = next < texts.size() && RetraceStart(texts[next].frame) < scene_end;
    const Ticks until = next_in_scene ? RetraceStart(texts[next].frame) : scene_end;
    const Ticks from = shown(at), to = until == INT64_MAX ? length : shown(until);
    const bool short_cue = next_in_scene && until - at < kShortestCue;
    carried_finnish = short_cue ? finnish : std::string();
    carried_english = short_cue ? english : std::string();
    if (to <= from) continue;
    tracks[0].cues.push_back({from, to, finnish});
    tracks[1].cues.push_back({from, to, english});
  }
  return tracks;
}

}  // namespace tatitati
