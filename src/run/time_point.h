#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "machine/profile.h"
#include "machine/time.h"
#include "sequencer/demo.h"

namespace tatitati {

// A time after the start of a scene: "greets+5".
struct SceneOffset {
  Scene scene;
  Ticks offset;
  bool operator==(const SceneOffset&) const = default;
};

// A point in the run given on the command line: virtual time, the start of a scene, or a time
// into a scene (a scene's start depends on the machine profile, so it is found by a run).
using TimePoint = std::variant<Ticks, Scene, SceneOffset>;

// Parses "12.5" (seconds), "1:05.5" (minutes and seconds), a scene name, a scene and a time
// into it ("greets+5", "warp+0:02.5", "logo + 3.563 s"), or what DescribeRunTime writes
// ("0:23.456 (logo + 3.563 s)", which stands for its first time).
std::optional<TimePoint> ParseTimePoint(const std::string& text);

// A virtual time for people, in minutes, seconds and milliseconds: "0:23.456" (which
// ParseTimePoint takes back).
std::string FormatClock(Ticks t);

// Where in the run a virtual time is: "0:23.456 (logo + 3.563 s)", with the last scene that had
// started by then (of those whose start is known).
std::string DescribeRunTime(Ticks t, const std::array<std::optional<Ticks>, 4>& scene_starts);

// When each scene starts on a profile, found by a quick unseen run of the intro.
std::array<Ticks, 4> SceneStartTimes(const Profile& profile, uint32_t free_memory_bytes);

// The virtual times the points stand for; the scenes' starts are found (by one run) only when a
// point names a scene.
std::array<std::optional<Ticks>, 2> ResolveTimePoints(const std::optional<TimePoint>& first,
                                                      const std::optional<TimePoint>& second,
                                                      const Profile& profile,
                                                      uint32_t free_memory_bytes);

}  // namespace tatitati
