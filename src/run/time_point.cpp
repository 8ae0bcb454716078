#include "run/time_point.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "machine/machine.h"
#include "run/intro_run.h"

namespace tatitati {
namespace {

constexpr int64_t kMaxSeconds = 24 * 3600;
constexpr Ticks kMillisecond = kTicksPerSecond / 1000;
// Frames a day long, as the times are.
constexpr int64_t kMaxFrame = kMaxSeconds * kTicksPerSecond / kFramePeriod;

// A plain decimal number of seconds ("12", "12.5", ".5") in whole microseconds, rounded to the
// nearest (halves up). Exact: no floating point between the text and the time.
std::optional<int64_t> ParseMicroseconds(std::string_view s) {
  const auto dot = s.find('.');
  const std::string_view whole = s.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : s.substr(dot + 1);
  auto digits = [](std::string_view d) {
    return d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (!digits(whole) || !digits(fraction) || whole.size() > 9) return std::nullopt;
  int64_t us = 0;
  for (char c : whole) us = us * 10 + (c - '0');
  us *= 1'000'000;
  int64_t scale = 100'000;
  for (std::size_t i = 0; i < fraction.size() && i < 6; ++i, scale /= 10)
    us += (fraction[i] - '0') * scale;
  if (fraction.size() > 6 && fraction[6] >= '5') ++us;
  return us;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::optional<Scene> ParseScene(std::string_view s) {
  for (int i = 0; i < kSceneCount; ++i)
    if (s == kSceneNames[i]) return static_cast<Scene>(i);
  return std::nullopt;
}

// Seconds ("12.5") or minutes and seconds ("1:05.5"), exactly, in ticks.
std::optional<Ticks> ParseClock(std::string_view text) {
  std::optional<int64_t> us;
  if (const auto colon = text.find(':'); colon != std::string_view::npos) {
    const std::string_view minutes = text.substr(0, colon);
    const auto rest = ParseMicroseconds(text.substr(colon + 1));
    const auto whole_minutes = ParseMicroseconds(minutes);
    if (!rest || !whole_minutes || minutes.find('.') != std::string_view::npos ||
        *rest >= 60'000'000)
      return std::nullopt;
    us = *whole_minutes * 60 + *rest;
  } else {
    us = ParseMicroseconds(text);
  }
  if (!us || *us > kMaxSeconds * 1'000'000) return std::nullopt;
  return *us * kTicksPerMicrosecond;
}

// "<scene>+<time>", with spaces about the sign and " s" after the time allowed.
std::optional<SceneOffset> ParseSceneOffset(std::string_view text) {
  const auto plus = text.find('+');
  if (plus == std::string_view::npos) return std::nullopt;
  const auto scene = ParseScene(Trimmed(text.substr(0, plus)));
  std::string_view offset = Trimmed(text.substr(plus + 1));
  if (offset.size() > 1 && offset.back() == 's')
    offset = Trimmed(offset.substr(0, offset.size() - 1));
  const auto time = ParseClock(offset);
  if (!scene || !time) return std::nullopt;
  return SceneOffset{*scene, *time};
}

// "f3750": a frame number, in plain digits.
std::optional<FrameNumber> ParseFrame(std::string_view text) {
  if (text.size() < 2 || text.size() > 10 || text[0] != 'f') return std::nullopt;
  int64_t n = 0;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > kMaxFrame) return std::nullopt;
  return FrameNumber{n};
}

// The whole milliseconds after `base` to write for time `t`: those of t - base cut to the
// millisecond, or more when that would stand for an earlier frame. Frames are more than a
// millisecond apart, so a millisecond on each step reaches t's frame before passing it.
int64_t LandingMilliseconds(Ticks base, Ticks t) {
  const int64_t frame = FirstFrameAt(t);
  int64_t ms = (t - base) / kMillisecond;
  while (FirstFrameAt(base + ms * kMillisecond) < frame) ++ms;
  return ms;
}

}  // namespace

int64_t FirstFrameAt(Ticks t) {
  if (t <= kRetraceStart) return 0;
  return (t - kRetraceStart + kFramePeriod - 1) / kFramePeriod;
}

std::optional<TimePoint> ParseTimePoint(const std::string& text) {
  const std::string_view s = text;
  if (const auto scene = ParseScene(s)) return *scene;
  if (const auto frame = ParseFrame(s)) return *frame;
  // "<time> (<scene> + <seconds> s)": the time, once the description checks out.
  if (const auto open = s.find(" ("); open != std::string_view::npos && s.back() == ')') {
    const auto time = ParseClock(s.substr(0, open));
    const auto into = ParseSceneOffset(s.substr(open + 2, s.size() - open - 3));
    if (!time || !into) return std::nullopt;
    return *time;
  }
  if (const auto into = ParseSceneOffset(s)) return *into;
  if (const auto time = ParseClock(s)) return *time;
  return std::nullopt;
}

std::string FormatClock(Ticks t) {
  const int64_t ms = LandingMilliseconds(0, std::max<Ticks>(t, 0));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60'000),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

std::string DescribeRunTime(Ticks t, const SceneStarts& scene_starts) {
  int scene = -1;
  for (int i = 0; i < kSceneCount; ++i)
    if (scene_starts[i] && *scene_starts[i] <= t) scene = i;
  if (scene < 0) return FormatClock(t);
  const int64_t into_ms = LandingMilliseconds(*scene_starts[scene], t);
  char into[32];
  std::snprintf(into, sizeof into, "%lld.%03lld", static_cast<long long>(into_ms / 1000),
                static_cast<long long>(into_ms % 1000));
  return FormatClock(t) + " (" + std::string(kSceneNames[scene]) + " + " + into + " s)";
}

}  // namespace tatitati
