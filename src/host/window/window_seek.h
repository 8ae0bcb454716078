#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "machine/display.h"
#include "machine/time.h"
#include "run/intro_run.h"
#include "run/viewer_keys.h"

namespace tatitati {

class Trace;

// What the viewer knows of the whole run before it shows any of it, from one unseen run: the
// intro cannot be rewound, so a move back runs it again from its start, and a move needs to
// know where the scenes start and which frame is the last.
struct RunMap {
  std::array<std::optional<Ticks>, 4> scene_starts;  // of the scenes that start
  int64_t last_frame = 0;                            // the number of the run's last frame
  Ticks last_time = 0;                               // and its time
  bool ends_on_screen = false;  // the last frame is the screen the program left, no retrace
};

// The first frame whose retrace starts at or after `t` (frame 0 for any time before it).
int64_t FirstFrameAt(Ticks t);

// The virtual time of frame `number` of the run: its retrace's start, or for the last screen a
// program left (numbered after the last retrace), the run's end.
Ticks FrameTime(int64_t number, const RunMap& map);

// The scene frame `number` is in, if any has started by then.
std::optional<Scene> SceneAt(int64_t number, const RunMap& map);

// Where a move goes from the frame on screen: a frame of the run (within 0 .. last_frame), and
// whether the move pauses (a step, or a move that would pass the end).
struct Move {
  int64_t frame;
  bool pause;
};
Move MoveFrom(int64_t shown, ViewerCommand command, const RunMap& map);

// One run of the intro for the window, as RunIntro runs it, except that a program that ends
// with a picture on the screen (the memory check's "Low on memory" over the title) hands the
// sink that last screen too, as CurrentFrame, once its time has come: no retrace follows it.
// `trace` may be null.
RunResult RunForWindow(const RunSetup& setup, FrameSink* sink, SceneListener* scenes, Trace* trace);

// The map of the run `setup` describes (its profile, free memory and stop time), by an unseen
// run.
RunMap MapRun(const RunSetup& setup);

}  // namespace tatitati
