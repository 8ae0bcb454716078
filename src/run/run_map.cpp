/*
 * Plays the intro once unseen to learn its shape, then answers questions about times, scenes and
 * moves by arithmetic on the resulting map. MapRun listens to the run through one object that is
 * both frame sink and scene listener, and StoppedAt cuts a finished map down. ResolveTimePoints
 * turns points into virtual times and may set off that run through RunMapOnce. The moves work in
 * frame numbers instead, with MoveTo holding a number to the run.
 */
#include "run/run_map.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "machine/display.h"
#include "machine/machine.h"
#include "run/intro_run.h"

namespace tatitati {
namespace {

constexpr Ticks kSceneStartGrace = kSceneStartGraceMs * (kTicksPerSecond / 1000);

// The scene must have started, as the optional is read unchecked: callers test scene_starts first.
int64_t FirstFrameOf(int scene, const RunMap& map) {
  return FirstFrameAt(*map.scene_starts[scene]);
}

}  // namespace

RunMap MapRun(const Profile& profile, uint32_t free_memory_bytes, std::optional<Ticks> stop_at) {
  IntroTextCollector texts;
  struct Mapper final : FrameSink, SceneListener {
    RunMap map;
    void ShowFrame(const Frame& frame) override {
      // Each frame overwrites the one before, so what remains after the run is the last frame.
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
  setup.texts = &texts;
  const RunResult result = RunIntro(setup);
  mapper.map.texts = std::move(texts).Texts();
  mapper.map.exit_code = result.exit_code;
  mapper.map.end_time = result.end_time;
  // A retrace's frame has exactly its RetraceStart as time; an earlier time means the program
  // ended before that retrace came.
  mapper.map.ends_on_screen = mapper.map.last_time < RetraceStart(mapper.map.last_frame);
  return mapper.map;
}

RunMap StoppedAt(const RunMap& whole, std::optional<Ticks> stop_at) {
  // A stop at or after the end stops nothing.
  if (!stop_at || *stop_at >= whole.end_time) return whole;
  // exit_code stays 0 here, since the host ends this run and not the intro.
  RunMap map;
  map.end_time = *stop_at;
  for (int i = 0; i < kSceneCount; ++i)
    if (whole.scene_starts[i] && *whole.scene_starts[i] <= *stop_at)
      map.scene_starts[i] = whole.scene_starts[i];
  for (const IntroText& text : whole.texts)
    if (text.time <= *stop_at) map.texts.push_back(text);
  // The last retrace at or before the stop, of those the whole run showed: the screen a
  // program leaves at its end comes only when it ends.
  const int64_t last_retrace = whole.ends_on_screen ? whole.last_frame - 1 : whole.last_frame;
  if (*stop_at >= RetraceStart(0)) {
    // The added tick makes the stop inclusive: a stop exactly on retrace 10 gives FirstFrameAt 11,
    // less 1 is 10, where without it the result would be 9. An earlier stop than retrace 0 skips
    // this and leaves frame 0 at time 0.
    map.last_frame = std::min(FirstFrameAt(*stop_at + 1) - 1, last_retrace);
    map.last_time = RetraceStart(map.last_frame);
  }
  map.ends_on_screen = map.last_time < RetraceStart(map.last_frame);
  return map;
}

std::array<Ticks, kSceneCount> SceneStartTimes(const RunMap& map) {
  std::array<Ticks, kSceneCount> starts{};
  for (int i = 0; i < kSceneCount; ++i) starts[i] = map.scene_starts[i].value_or(map.end_time);
  return starts;
}

std::array<std::optional<Ticks>, 2> ResolveTimePoints(const std::optional<TimePoint>& first,
                                                      const std::optional<TimePoint>& second,
                                                      RunMapOnce& map) {
  auto resolve = [&](const std::optional<TimePoint>& point) -> std::optional<Ticks> {
    if (!point) return std::nullopt;
    if (const Ticks* t = std::get_if<Ticks>(&*point)) return *t;
    if (const auto* frame = std::get_if<FrameNumber>(&*point)) return RetraceStart(frame->number);
    // Reached only for a scene or an offset into one, so plain times and frame numbers return
    // above without making the map.
    const auto starts = SceneStartTimes(map.Get());
    if (const auto* into = std::get_if<SceneOffset>(&*point))
      return starts[static_cast<int>(into->scene)] + into->offset;
    return starts[static_cast<int>(std::get<Scene>(*point))];
  };
  return {resolve(first), resolve(second)};
}

Ticks FrameTime(int64_t number, const RunMap& map) {
  return number == map.last_frame ? map.last_time : RetraceStart(number);
}

std::optional<Scene> SceneAt(int64_t number, const RunMap& map) {
  std::optional<Scene> at;
  // The scan keeps the last match, so of two scenes that share a first frame the later one wins.
  for (int i = 0; i < kSceneCount; ++i)
    if (map.scene_starts[i] && FirstFrameOf(i, map) <= number) at = static_cast<Scene>(i);
  return at;
}

Move MoveTo(int64_t frame, const RunMap& map) {
  // Only passing the end pauses; a number below 0 becomes frame 0 and play goes on.
  if (frame > map.last_frame) return {map.last_frame, true};
  return {std::max<int64_t>(frame, 0), false};
}

Move MoveFrom(int64_t shown, ViewerCommand command, const RunMap& map) {
  shown = std::clamp<int64_t>(shown, 0, map.last_frame);
  const Ticks now = FrameTime(shown, map);
  switch (command) {
    case ViewerCommand::StepForward:
      // Takes just the frame from MoveTo, because a step pauses wherever it lands.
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
      // Well into a scene the key goes back to that scene's start; within the grace it goes to the
      // nearest earlier scene that started, so repeated presses keep moving back. With none left,
      // i is -1 and the move goes to frame 0.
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
    // Falls back to last_time, not end_time as SceneStartTimes does: FirstFrameAt leads it back to
    // last_frame, while an end after the last retrace would count as past the end and pause.
    return map.scene_starts[static_cast<int>(scene)].value_or(map.last_time);
  };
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
  return MoveTo(FirstFrameAt(t), map);
}

}  // namespace tatitati
