#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "intro/demo.h"
#include "machine/profile.h"
#include "machine/time.h"
#include "run/intro_texts.h"
#include "run/time_point.h"
#include "run/viewer_keys.h"

namespace tatitati {

// What a viewer knows of the whole run before it shows any of it, from one unseen run: the
// intro cannot be rewound, so a move back runs it again from its start, and a move needs to
// know where the scenes start and which frame is the last.
// Every check of a run's options and every host takes its facts from this one map (RunMapOnce
// makes it when the first of them wants it).
struct RunMap {
  SceneStarts scene_starts;      // of the scenes that start
  int64_t last_frame = 0;        // the number of the run's last frame
  Ticks last_time = 0;           // and its time
  Ticks end_time = 0;            // the virtual time at which the run ends
  int exit_code = 0;             // how the intro ends
  bool ends_on_screen = false;   // the last frame is the screen the program left, no retrace
  std::vector<IntroText> texts;  // every text the run writes, in order (IntroTexts)
  friend bool operator==(const RunMap&, const RunMap&) = default;
};

// The map of a run on `profile` with `free_memory_bytes` free, ended at `stop_at` if given, by
// an unseen run that shows the last screen (RunSetup::show_last_screen).
RunMap MapRun(const Profile& profile, uint32_t free_memory_bytes,
              std::optional<Ticks> stop_at = std::nullopt);

// The map of the same run ended at `stop_at`, from the whole run's map without running it
// again: what MapRun with that stop gives.
RunMap StoppedAt(const RunMap& whole, std::optional<Ticks> stop_at);

// The map of the run a program's options describe, made by one unseen run the first time it is
// wanted (a run whose times are all in seconds or frames may need none), then kept.
class RunMapOnce {
 public:
  RunMapOnce(const Profile& profile, uint32_t free_memory_bytes)
      : profile_(profile), free_memory_bytes_(free_memory_bytes) {}
  const RunMap& Get() {
    if (!map_) map_ = MapRun(profile_, free_memory_bytes_);
    return *map_;
  }
  // The map, if something has wanted it already.
  const RunMap* IfMade() const { return map_ ? &*map_ : nullptr; }

 private:
  const Profile& profile_;
  uint32_t free_memory_bytes_;
  std::optional<RunMap> map_;
};

// When each scene starts (a scene the run never reaches, such as after a failed memory check,
// "starts" at the run's end).
std::array<Ticks, kSceneCount> SceneStartTimes(const RunMap& map);

// The virtual times the points stand for (a frame: its retrace's start); the map is wanted
// only when a point names a scene.
std::array<std::optional<Ticks>, 2> ResolveTimePoints(const std::optional<TimePoint>& first,
                                                      const std::optional<TimePoint>& second,
                                                      RunMapOnce& map);

// The virtual time of frame `number` of the run: its retrace's start, or for the last screen a
// program left (numbered after the last retrace), the run's end.
Ticks FrameTime(int64_t number, const RunMap& map);

// The scene frame `number` is in, if any has started by then.
std::optional<Scene> SceneAt(int64_t number, const RunMap& map);

// Where a move goes: a frame of the run (within 0 .. last_frame), and whether it pauses (a
// step, or a move that would pass the end, which stops on the last frame).
struct Move {
  int64_t frame;
  bool pause;
  friend bool operator==(const Move&, const Move&) = default;
};

// A move to frame `frame` (the scrub bar), held to the run.
Move MoveTo(int64_t frame, const RunMap& map);

// A key's move from the frame on screen: 5 s on or back, a frame on or back, a scene's start,
// the start. Commands that move nothing (pause, screenshot, ...) stay on `shown`.
Move MoveFrom(int64_t shown, ViewerCommand command, const RunMap& map);

// The frame a time point stands for (a scene that never started stands for the run's end).
Move MoveToTime(const TimePoint& point, const RunMap& map);

}  // namespace tatitati
