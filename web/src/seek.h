#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "machine/profile.h"
#include "machine/time.h"
#include "sequencer/demo.h"

namespace tatitati::web {

// What the page knows of the whole run before it shows any of it, from one unseen run: the
// intro cannot be rewound, so a move back runs it again from its start, and a move needs to
// know where the scenes start and which frame is the last.
struct RunMap {
  std::array<std::optional<Ticks>, 4> scene_starts;  // of the scenes that start
  int64_t last_frame = 0;                            // the number of the run's last frame
  Ticks last_time = 0;                               // and its time
  int exit_code = 0;                                 // how the intro ends
  bool ends_on_screen = false;  // the last frame is the screen the program left, no retrace
};

// The map of a run on `profile` with `free_memory_bytes` free, by an unseen run.
RunMap MapRun(const Profile& profile, uint32_t free_memory_bytes);

// The first frame whose retrace starts at or after `t` (frame 0 for any time before it).
int64_t FirstFrameAt(Ticks t);

// The virtual time of frame `number`: its retrace's start, or for the screen a program left
// (numbered after the last retrace), the run's end.
Ticks FrameTime(int64_t number, const RunMap& map);

// The scene frame `number` is in, if any has started by then.
std::optional<Scene> SceneAt(int64_t number, const RunMap& map);

// What a key asks of the run; the numbers are the page's (web/page.js).
enum class Command {
  StepForward = 1,  // one frame on, paused
  StepBack,         // one frame back, paused
  Forward,          // 5 s on
  Back,             // 5 s back
  NextScene,        // the next scene's start
  PreviousScene,    // this scene's start; in its first second, the scene before
  Start,            // the run's first frame
};

inline constexpr Ticks kMoveTicks = 5 * kTicksPerSecond;
inline constexpr Ticks kSceneStartGraceTicks = kTicksPerSecond;

// Where a move goes from the frame on screen: a frame of the run (within 0 .. last_frame), and
// whether the move pauses (a step, or a move that would pass the end).
struct Move {
  int64_t frame;
  bool pause;
};
Move MoveFrom(int64_t shown, Command command, const RunMap& map);

// A frame asked for by number (the scrub bar) or by time, held to the run: past the end it is
// the last frame, paused.
Move MoveTo(int64_t frame, const RunMap& map);

// The frame a time point of the address stands for ("12.5", "1:05.5", "greets", "greets+5"),
// parsed as the command line parses it; nothing for text that is no time point.
std::optional<Move> MoveToText(const char* text, const RunMap& map);

}  // namespace tatitati::web
