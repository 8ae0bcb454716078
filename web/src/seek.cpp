#include "seek.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <variant>

#include "machine/machine.h"
#include "run/intro_run.h"
#include "run/time_point.h"

namespace tatitati::web {
namespace {

int64_t FirstFrameOf(int scene, const RunMap& map) {
  return FirstFrameAt(*map.scene_starts[scene]);
}

}  // namespace

RunMap MapRun(const Profile& profile, uint32_t free_memory_bytes) {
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
  const auto pc = NewMachine(profile, free_memory_bytes);
  pc->SetFrameSink(&mapper);
  mapper.map.exit_code = PlayIntro(*pc, &mapper);
  // A program that ends in the graphics mode leaves a picture that no retrace has shown (the
  // memory check's message over the title): it is the run's last frame, at the run's end.
  if (pc->video_mode() == kModeGraphics) {
    mapper.map.ends_on_screen = true;
    ++mapper.map.last_frame;
    mapper.map.last_time = pc->now();
  }
  return mapper.map;
}

int64_t FirstFrameAt(Ticks t) {
  if (t <= kRetraceStart) return 0;
  return (t - kRetraceStart + kFramePeriod - 1) / kFramePeriod;
}

Ticks FrameTime(int64_t number, const RunMap& map) {
  return number == map.last_frame && map.ends_on_screen ? map.last_time : RetraceStart(number);
}

std::optional<Scene> SceneAt(int64_t number, const RunMap& map) {
  std::optional<Scene> at;
  for (int i = 0; i < 4; ++i)
    if (map.scene_starts[i] && FirstFrameOf(i, map) <= number) at = static_cast<Scene>(i);
  return at;
}

Move MoveTo(int64_t frame, const RunMap& map) {
  if (frame > map.last_frame) return {map.last_frame, true};
  return {std::max<int64_t>(frame, 0), false};
}

Move MoveFrom(int64_t shown, Command command, const RunMap& map) {
  shown = std::clamp<int64_t>(shown, 0, map.last_frame);
  const Ticks now = FrameTime(shown, map);
  switch (command) {
    case Command::StepForward:
      return {MoveTo(shown + 1, map).frame, true};
    case Command::StepBack:
      return {MoveTo(shown - 1, map).frame, true};
    case Command::Forward:
      return MoveTo(FirstFrameAt(now + kMoveTicks), map);
    case Command::Back:
      return MoveTo(now < kMoveTicks ? 0 : FirstFrameAt(now - kMoveTicks), map);
    case Command::NextScene:
      for (int i = 0; i < 4; ++i)
        if (map.scene_starts[i] && FirstFrameOf(i, map) > shown)
          return MoveTo(FirstFrameOf(i, map), map);
      return MoveTo(map.last_frame + 1, map);  // no scene starts after the frame: past the end
    case Command::PreviousScene: {
      const std::optional<Scene> scene = SceneAt(shown, map);
      if (!scene) return {0, false};
      int i = static_cast<int>(*scene);
      if (now - *map.scene_starts[i] < kSceneStartGraceTicks)
        while (--i >= 0 && !map.scene_starts[i]) {
        }
      return {i >= 0 ? FirstFrameOf(i, map) : 0, false};
    }
    case Command::Start:
      break;
  }
  return {0, false};
}

std::optional<Move> MoveToText(const char* text, const RunMap& map) {
  const std::optional<TimePoint> point = ParseTimePoint(text);
  if (!point) return std::nullopt;
  // A scene that never starts (the memory check ended the run) starts at the end, as for the
  // command line.
  std::array<std::optional<Ticks>, 4> starts = map.scene_starts;
  for (auto& start : starts)
    if (!start) start = map.last_time;
  const Ticks t = std::visit(
      [&](const auto& p) -> Ticks {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, Ticks>) {
          return p;
        } else if constexpr (std::is_same_v<T, Scene>) {
          return *starts[static_cast<int>(p)];
        } else {
          return *starts[static_cast<int>(p.scene)] + p.offset;
        }
      },
      *point);
  return MoveTo(FirstFrameAt(t), map);
}

}  // namespace tatitati::web
