#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "intro/demo.h"
#include "machine/profile.h"
#include "machine/time.h"
#include "run/time_point.h"
#include "run/viewer_keys.h"

namespace tatitati {

// What a viewer knows of the whole run before it shows any of it, from one unseen run: the
// intro cannot be rewound, so a move back runs it again from its start, and a move needs to
// know where the scenes start and which frame is the last.
struct RunMap {
  SceneStarts scene_starts;     // of the scenes that start
  int64_t last_frame = 0;       // the number of the run's last frame
  Ticks last_time = 0;          // and its time
  int exit_code = 0;            // how the intro ends
  bool ends_on_screen = false;  // the last frame is the screen the program left, no retrace
};

// The map of a run on `profile` with `free_memory_bytes` free, ended at `stop_at` if given, by
// an unseen run that shows the last screen (RunSetup::show_last_screen).
RunMap MapRun(const Profile& profile, uint32_t free_memory_bytes,
              std::optional<Ticks> stop_at = std::nullopt);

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
