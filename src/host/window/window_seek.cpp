/*
 * Turns the viewer's moves into frame numbers and runs the intro for the window. MapRun comes
 * first: it plays the whole run through RunForWindow with a sink that only takes notes, and the
 * RunMap it returns is what FrameTime, SceneAt and MoveFrom work from. MoveFrom only computes a
 * target; reaching that frame is left to its caller.
 */
#include "host/window/window_seek.h"

#include <algorithm>

#include "machine/machine.h"
#include "machine/trace.h"

namespace tatitati {
namespace {

constexpr Ticks kMove = kMoveSeconds * kTicksPerSecond;
constexpr Ticks kSceneStartGrace = kSceneStartGraceMs * (kTicksPerSecond / 1000);

// The scene must have started in this run: its start is dereferenced unchecked, so callers test it
// first.
int64_t FirstFrameOf(Scene scene, const RunMap& map) {
  return FirstFrameAt(*map.scene_starts[static_cast<int>(scene)]);
}

}  // namespace

// Rounds up: a time exactly on a frame's retrace gives that frame, one tick later gives the next.
int64_t FirstFrameAt(Ticks t) {
  if (t <= kRetraceStart) return 0;
  return (t - kRetraceStart + kFramePeriod - 1) / kFramePeriod;
}

Ticks FrameTime(int64_t number, const RunMap& map) {
  return number == map.last_frame ? map.last_time : RetraceStart(number);
}

std::optional<Scene> SceneAt(int64_t number, const RunMap& map) {
  std::optional<Scene> at;
  // A later match replaces an earlier one, which relies on the scenes starting in the order of the
  // enum.
  for (int i = 0; i < 4; ++i)
    if (map.scene_starts[i] && FirstFrameOf(static_cast<Scene>(i), map) <= number)
      at = static_cast<Scene>(i);
  return at;
}

Move MoveFrom(int64_t shown, ViewerCommand command, const RunMap& map) {
  shown = std::clamp<int64_t>(shown, 0, map.last_frame);
  const Ticks now = FrameTime(shown, map);
  int64_t to = shown;
  bool pause = false;
  switch (command) {
    case ViewerCommand::StepForward:
      to = shown + 1;
      pause = true;
      break;
    case ViewerCommand::StepBack:
      to = shown - 1;
      pause = true;
      break;
    case ViewerCommand::Forward:
      to = FirstFrameAt(now + kMove);
      break;
    case ViewerCommand::Back:
      // Compared before subtracting, so that a move near the run's start lands on frame 0.
      to = now < kMove ? 0 : FirstFrameAt(now - kMove);
      break;
    case ViewerCommand::NextScene: {
      to = map.last_frame + 1;  // past the end, unless a scene starts after the frame
      for (int i = 0; i < 4; ++i) {
        if (!map.scene_starts[i]) continue;
        const int64_t first = FirstFrameOf(static_cast<Scene>(i), map);
        if (first > shown) {
          to = first;
          break;
        }
      }
      break;
    }
    case ViewerCommand::PreviousScene: {
      to = 0;
      const std::optional<Scene> scene = SceneAt(shown, map);
      if (!scene) break;
      int i = static_cast<int>(*scene);
      // Within the grace the move goes to the nearest earlier scene that started; without it,
      // repeated presses would stick at one start. If there is none, i ends at -1 and frame 0
      // stands.
      if (now - *map.scene_starts[i] < kSceneStartGrace)
        while (--i >= 0 && !map.scene_starts[i]) {
        }
      if (i >= 0) to = FirstFrameOf(static_cast<Scene>(i), map);
      break;
    }
    case ViewerCommand::Start:
      to = 0;
      break;
    default:
      break;
  }
  // With last_frame 100, a step forward from 100 asks for 101 and becomes 100, paused.
  if (to > map.last_frame) {
    to = map.last_frame;
    pause = true;
  }
  return {std::max<int64_t>(to, 0), pause};
}

RunResult RunForWindow(const RunSetup& setup, FrameSink* sink, SceneListener* scenes,
                       Trace* trace) {
  const auto pc = NewMachine(*setup.profile, setup.free_memory_bytes);
  pc->SetTrace(trace);
  pc->SetFrameSink(sink);
  if (setup.stop_at) pc->StopAt(*setup.stop_at);
  RunResult result;
  try {
    result.exit_code = PlayIntro(*pc, scenes);
    // Inside the try because the sink may throw RunStopped for this last screen as well.
    if (sink && pc->video_mode() == kModeGraphics) sink->ShowFrame(pc->CurrentFrame());
  } catch (const RunStopped&) {
    result.stopped = true;
  }
  result.end_time = pc->now();
  if (trace) trace->Flush();
  return result;
}

RunMap MapRun(const RunSetup& setup) {
  struct Mapper final : FrameSink, SceneListener {
    RunMap map;
    void ShowFrame(const Frame& frame) override {
      map.last_frame = frame.number;
      map.last_time = frame.time;
    }
    void SceneStarted(Scene scene, Ticks time) override {
      map.scene_starts[static_cast<int>(scene)] = time;
    }
  } mapper;
  RunForWindow(setup, &mapper, &mapper, nullptr);
  // A last screen without a retrace is shown earlier than the retrace its number would have.
  mapper.map.ends_on_screen = mapper.map.last_time < RetraceStart(mapper.map.last_frame);
  return mapper.map;
}

}  // namespace tatitati
