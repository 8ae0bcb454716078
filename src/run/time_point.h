#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "intro/demo.h"
#include "machine/profile.h"
#include "machine/time.h"

namespace tatitati {

// A time after the start of a scene: "greets+5".
struct SceneOffset {
  Scene scene;
  Ticks offset;
  bool operator==(const SceneOffset&) const = default;
};

// A frame of the run by its number: "f3750".
struct FrameNumber {
  int64_t number;
  bool operator==(const FrameNumber&) const = default;
};

// A point in the run given on the command line or in the page's address: virtual time, the
// start of a scene, a time into a scene (a scene's start depends on the machine profile, so it
// is found by a run), or a frame.
using TimePoint = std::variant<Ticks, Scene, SceneOffset, FrameNumber>;

// The one rule between times and frames, for every host: a time stands for the first frame
// whose retrace starts at or after it (frame 0 for any time before its retrace). Frame n's own
// time, its retrace's start, stands for frame n.
int64_t FirstFrameAt(Ticks t);

// Parses "12.5" or "12s" (seconds), "1:05.5" (minutes and seconds), "00:01:05.5" (hours,
// minutes and seconds, as mpv and ffmpeg write times), a scene name, a scene and a time
// into it ("greets+5", "warp+0:02.5", "logo + 3.563 s"), a frame ("f3750"), or what
// DescribeRunTime writes ("0:23.456 (logo + 3.563 s)", which stands for its first time).
std::optional<TimePoint> ParseTimePoint(const std::string& text);

// (Native build only.) For a text that is no time point, the nearest text that is, as people mean
// it ("12,5" is "12.5", "1m5s" is "1:05", "0:65" is "1:05", "F3750" is "f3750"); "" when there is
// none.
std::string NearestTimePoint(std::string_view text);

// A virtual time for people, in minutes, seconds and milliseconds: "0:23.456". The
// milliseconds are those of `t` cut to the millisecond, unless that falls on an earlier frame
// (a time within a millisecond after a retrace, as a run's end may be): then the first
// millisecond after that retrace. Either way ParseTimePoint takes the text back to a time that
// stands for the same frame as `t` (FirstFrameAt).
std::string FormatClock(Ticks t);

// Where in the run a virtual time is: "0:23.456 (logo + 3.563 s)", with the last scene that had
// started by then (of those whose start is known). Both the time and the time into the scene
// read back to the frame `t` stands for.
std::string DescribeRunTime(Ticks t, const SceneStarts& scene_starts);

}  // namespace tatitati
