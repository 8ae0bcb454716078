/*
 * Lets a viewer move about a run that can only play forwards. MapRun plays it once unseen and
 * notes the scene starts and the last frame, and the other functions only compute on that map.
 * Moves by key or time end as frame numbers held to the run, with most limits applied by MoveTo.
 */
#include "run/run_map.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "machine/display.h"
#include "machine/machine.h"
#include "run/intro_run.h"

namespace tatitati {
namespace {

constexpr Ticks kSceneStartGrace = kSceneStartGraceMs * (kTicksPerSecond / 1000);

int64_t FirstFrameOf(int scene, const RunMap& map) {
  // The scene must have started; callers test its entry first.
  return FirstFrameAt(*map.scene_starts[scene]);
}

}  // namespace

RunMap MapRun(const Profile& profile, uint32_t free_memory_bytes, std::optional<Ticks> stop_at) {
  struct Mapper final : FrameSink, SceneListener {
    RunMap map;
    void ShowFrame(const Frame& frame) override {
      // Each frame overwrites the one before, so the last one shown remains when the run ends.
      map.last_frame = frame.number;
      map.last_time = frame.time;
    }
    void SceneStarted(Scene scene, Ticks time) override {
      map.scene_starts[static_cast<int>(scene)] = time;
    }
  } mapper;
  RunSetup setup;
  setup.profile = &profile;
  setup.free_memory_bytes = free_memory_bytes;
  setup.stop_at = stop_at;
  setup.sink = &mapper;
  setup.scenes = &mapper;
  setup.show_last_screen = true;
  mapper.map.exit_code = RunIntro(setup).exit_code;
  // A frame shown at a retrace is not earlier than that retrace's start. The screen left at the
  // end is numbered as the next retrace but comes before it, which tells the two apart.
  mapper.map.ends_on_screen = mapper.map.last_time < RetraceStart(mapper.map.last_frame);
  return mapper.map;
}

Ticks FrameTime(int64_t number, const RunMap& map) {
  return number == map.last_frame ? map.last_time : RetraceStart(number);
}

std::optional<Scene> SceneAt(int64_t number, const RunMap& map) {
  std::optional<Scene> at;
  // Later scenes overwrite earlier ones, so the last one started by the frame wins. Scenes that
  // never start are skipped.
  for (int i = 0; i < kSceneCount; ++i)
    if (map.scene_starts[i] && FirstFrameOf(i, map) <= number) at = static_cast<Scene>(i);
  return at;
}

Move MoveTo(int64_t frame, const RunMap& map) {
  // If the last frame is 3750, asking for 3751 gives 3750 and pauses, while asking for 3750 itself
  // does not. Negative frames become 0.
  if (frame > map.last_frame) return {map.last_frame, true};
  return {std::max<int64_t>(frame, 0), false};
}

Move MoveFrom(int64_t shown, ViewerCommand command, const RunMap& map) {
  shown = std::clamp<int64_t>(shown, 0, map.last_frame);
  const Ticks now = FrameTime(shown, map);
  switch (command) {
    case ViewerCommand::StepForward:
      // Only the frame is taken from MoveTo, since a step pauses wherever it lands.
      return {MoveTo(shown + 1, map).frame, true};
    case ViewerCommand::StepBack:
      return {MoveTo(shown - 1, map).frame, true};
    case ViewerCommand::Forward:
      return MoveTo(shown + kMoveFrames, map);
    case ViewerCommand::Back:
      return MoveTo(shown - kMoveFrames, map);
    case ViewerCommand::NextScene:
      for (int i = 0; i < kSceneCount; ++i)
        if (map.scene_starts[i] && FirstFrameOf(i, map) > shown)
          return MoveTo(FirstFrameOf(i, map), map);
      return MoveTo(map.last_frame + 1, map);  // no scene starts after the frame: past the end
    case ViewerCommand::PreviousScene: {
      const std::optional<Scene> scene = SceneAt(shown, map);
      if (!scene) return {0, false};
      int i = static_cast<int>(*scene);
      // Soon after a scene's start the move goes to the scene before, so pressing again keeps
      // going back. Scenes that never started are passed over, and with none left i is -1 and the
      // move goes to frame 0.
      if (now - *map.scene_starts[i] < kSceneStartGrace)
        while (--i >= 0 && !map.scene_starts[i]) {
        }
      return {i >= 0 ? FirstFrameOf(i, map) : 0, false};
    }
    case ViewerCommand::Start:
      return {0, false};
    default:
      return {shown, false};
  }
}

Move MoveToTime(const TimePoint& point, const RunMap& map) {
  auto start = [&](Scene scene) {
    return map.scene_starts[static_cast<int>(scene)].value_or(map.last_time);
  };
  // Each kind of time point is turned into ticks first, so one conversion to a frame serves them
  // all.
  const Ticks t = std::visit(
      [&](const auto& p) -> Ticks {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, Ticks>)
          return p;
        else if constexpr (std::is_same_v<T, Scene>)
          return start(p);
        else if constexpr (std::is_same_v<T, SceneOffset>)
          return start(p.scene) + p.offset;
        else
          return RetraceStart(p.number);
      },
      point);
  // A time between two retraces goes to the later frame, and one past the end pauses on the last.
  return MoveTo(FirstFrameAt(t), map);
}

}  // namespace tatitati
