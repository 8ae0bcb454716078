/*
 * Turns a time written on the command line into a TimePoint, either a scene or a virtual time in
 * ticks, and turns such points into ticks. Parsing needs no machine, so a scene stays a name until
 * ResolveTimePoints meets it. Only then is the intro played on a fresh Machine, with Recorder
 * listening for the start of each scene, because those times depend on the profile and the free
 * memory.
 */
#include "host/scene_times.h"

#include <charconv>
#include <cmath>
#include <memory>

#include "assets/asset_block.h"
#include "machine/machine.h"

namespace tatitati {
namespace {

std::optional<double> ParseNumber(const std::string& s) {
  // from_chars alone would also take a minus sign, an exponent, "inf" or "nan". A second dot
  // passes here, but "1.2.3" stops at "1.2" and fails the end check below.
  if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

struct Recorder final : SceneListener {
  std::array<std::optional<Ticks>, 4> starts;
  void SceneStarted(Scene scene, Ticks time) override { starts[static_cast<int>(scene)] = time; }
};

}  // namespace

std::optional<TimePoint> ParseTimePoint(const std::string& text) {
  for (int i = 0; i < 4; ++i)
    if (text == kSceneNames[i]) return static_cast<Scene>(i);
  double seconds = 0;
  if (auto colon = text.find(':'); colon != std::string::npos) {
    auto minutes = ParseNumber(text.substr(0, colon));
    auto rest = ParseNumber(text.substr(colon + 1));
    // Minutes must be whole and the rest below 60: "1:30.5" gives 90.5 seconds, while "1.5:00" and
    // "1:60" are refused.
    if (!minutes || !rest || *minutes != std::floor(*minutes) || *rest >= 60) return std::nullopt;
    seconds = *minutes * 60 + *rest;
  } else {
    auto value = ParseNumber(text);
    if (!value) return std::nullopt;
    seconds = *value;
  }
  // Checked before the conversion, so a huge number never reaches llround.
  if (seconds > 24 * 3600) return std::nullopt;
  return static_cast<Ticks>(std::llround(seconds * 1e6)) * kTicksPerMicrosecond;
}

std::array<Ticks, 4> SceneStartTimes(const Profile& profile, uint32_t free_memory_bytes) {
  auto pc = std::make_unique<Machine>(profile, AssetBlockImage(), free_memory_bytes);
  Recorder recorder;
  PlayIntro(*pc, &recorder);
  // A scene that never starts (the memory check ended the run) "starts" at the end.
  std::array<Ticks, 4> starts{};
  for (int i = 0; i < 4; ++i) starts[i] = recorder.starts[i].value_or(pc->now());
  return starts;
}

std::array<std::optional<Ticks>, 2> ResolveTimePoints(const std::optional<TimePoint>& first,
                                                      const std::optional<TimePoint>& second,
                                                      const Profile& profile,
                                                      uint32_t free_memory_bytes) {
  // Filled by the first scene resolved and used again for the second, so the intro is played at
  // most once, and not at all for plain times.
  std::optional<std::array<Ticks, 4>> starts;
  auto resolve = [&](const std::optional<TimePoint>& point) -> std::optional<Ticks> {
    if (!point) return std::nullopt;
    if (const Ticks* t = std::get_if<Ticks>(&*point)) return *t;
    if (!starts) starts = SceneStartTimes(profile, free_memory_bytes);
    return (*starts)[static_cast<int>(std::get<Scene>(*point))];
  };
  return {resolve(first), resolve(second)};
}

}  // namespace tatitati
