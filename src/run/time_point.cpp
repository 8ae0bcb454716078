/*
 * Turns typed text into a point in the run, and times back into text that reads as the same frame.
 * ParseTimePoint tries one form after another; clock times pass through ParseClock and
 * ParseMicroseconds as whole microseconds before they become ticks. LandingMilliseconds leans on
 * FirstFrameAt so that what FormatClock and DescribeRunTime cut to the millisecond still lands on
 * the right frame. NearestTimePoint respells a text in several ways and returns the first
 * respelling that ParseTimePoint accepts. No state is kept between calls.
 */
#include "run/time_point.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "run/intro_run.h"

namespace tatitati {
namespace {

// The longest time accepted, itself included: "24:00:00" parses, a microsecond more does not.
constexpr int64_t kMaxSeconds = 24 * 3600;
constexpr Ticks kMillisecond = kTicksPerSecond / 1000;
// Frames a day long, as the times are.
constexpr int64_t kMaxFrame = kMaxSeconds * kTicksPerSecond / kFramePeriod;

// A plain decimal number of seconds ("12", "12.5", ".5") in whole microseconds, rounded to the
// nearest (halves up). Exact: no floating point between the text and the time.
std::optional<int64_t> ParseMicroseconds(std::string_view s) {
  const auto dot = s.find('.');
  const std::string_view whole = s.substr(0, dot);
  // "5." gives an empty fraction and passes; a second dot ends up in the fraction and fails the
  // digit test below.
  const std::string_view fraction = dot == std::string_view::npos ? "" : s.substr(dot + 1);
  auto digits = [](std::string_view d) {
    return d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // Nine digits at most keeps later products within int64_t: ParseClock may multiply this many
  // hours by 3600 and 1,000,000, about 3.6e18.
  if (!digits(whole) || !digits(fraction) || whole.size() > 9) return std::nullopt;
  int64_t us = 0;
  for (char c : whole) us = us * 10 + (c - '0');
  us *= 1'000'000;
  // Each digit is worth a tenth of the one before: ".25" adds 200,000 and then 50,000.
  int64_t scale = 100'000;
  for (std::size_t i = 0; i < fraction.size() && i < 6; ++i, scale /= 10)
    us += (fraction[i] - '0') * scale;
  // Only the seventh digit decides the rounding, and the carry may reach the seconds: "0.9999996"
  // gives 1,000,000.
  if (fraction.size() > 6 && fraction[6] >= '5') ++us;
  return us;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::optional<Scene> ParseScene(std::string_view s) {
  // The match is exact, case included, and the index in kSceneNames serves as the Scene's value,
  // so the two must keep the same order.
  for (int i = 0; i < kSceneCount; ++i)
    if (s == kSceneNames[i]) return static_cast<Scene>(i);
  return std::nullopt;
}

// A whole number of minutes or hours, in plain digits.
std::optional<int64_t> ParseWhole(std::string_view s) {
  // ParseMicroseconds would take "1.5" or "1.", so the dot is refused first. An empty field, as in
  // ":05", fails in the parse below.
  if (s.find('.') != std::string_view::npos) return std::nullopt;
  const auto us = ParseMicroseconds(s);
  if (!us) return std::nullopt;
  return *us / 1'000'000;
}

// Seconds ("12.5", "12s"), minutes and seconds ("1:05.5") or hours, minutes and seconds
// ("00:01:05.5"), exactly, in ticks.
std::optional<Ticks> ParseClock(std::string_view text) {
  std::optional<int64_t> us;
  const auto colon = text.find(':');
  const auto second_colon = colon == std::string_view::npos ? colon : text.find(':', colon + 1);
  if (second_colon != std::string_view::npos) {
    const auto hours = ParseWhole(text.substr(0, colon));
    const auto minutes = ParseWhole(text.substr(colon + 1, second_colon - colon - 1));
    const auto rest = ParseMicroseconds(text.substr(second_colon + 1));
    // The seconds are tested after rounding, so "0:01:59.9999996" is refused too: it has become
    // 60,000,000. Hours have no limit here but the day's, below.
    if (!hours || !minutes || !rest || *minutes >= 60 || *rest >= 60'000'000) return std::nullopt;
    // "00:01:05.5" gives 60 * 1,000,000 + 5,500,000 = 65,500,000.
    us = (*hours * 3600 + *minutes * 60) * 1'000'000 + *rest;
  } else if (colon != std::string_view::npos) {
    const auto minutes = ParseWhole(text.substr(0, colon));
    const auto rest = ParseMicroseconds(text.substr(colon + 1));
    // Minutes may pass 59 when no hours are given: "90:00" is an hour and a half, and FormatClock
    // writes long times this way.
    if (!rest || !minutes || *rest >= 60'000'000) return std::nullopt;
    us = *minutes * 60'000'000 + *rest;
  } else {
    if (text.size() > 1 && text.back() == 's') text = Trimmed(text.substr(0, text.size() - 1));
    us = ParseMicroseconds(text);
  }
  // Tested before the change to ticks, so the product below is never of more than a day.
  if (!us || *us > kMaxSeconds * 1'000'000) return std::nullopt;
  return *us * kTicksPerMicrosecond;
}

// "<scene>+<time>", with spaces about the sign and " s" after the time allowed.
std::optional<SceneOffset> ParseSceneOffset(std::string_view text) {
  const auto plus = text.find('+');
  if (plus == std::string_view::npos) return std::nullopt;
  const auto scene = ParseScene(Trimmed(text.substr(0, plus)));
  std::string_view offset = Trimmed(text.substr(plus + 1));
  // ParseClock drops an "s" only from plain seconds; taking it off here lets "warp+0:02.5 s"
  // through as well.
  if (offset.size() > 1 && offset.back() == 's')
    offset = Trimmed(offset.substr(0, offset.size() - 1));
  const auto time = ParseClock(offset);
  if (!scene || !time) return std::nullopt;
  return SceneOffset{*scene, *time};
}

// "f3750": a frame number, in plain digits.
std::optional<FrameNumber> ParseFrame(std::string_view text) {
  // At least one digit and at most nine after the "f", so n cannot overflow before it is compared
  // with kMaxFrame.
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
  // Needs t >= base, which both callers see to. The loop takes one step at most, since the next
  // whole millisecond already lies after t.
  const int64_t frame = FirstFrameAt(t);
  int64_t ms = (t - base) / kMillisecond;
  while (FirstFrameAt(base + ms * kMillisecond) < frame) ++ms;
  return ms;
}

}  // namespace

int64_t FirstFrameAt(Ticks t) {
  // Up to and including frame 0's retrace start the answer is 0; past it the dividend is positive,
  // as rounding up by integer division needs.
  if (t <= kRetraceStart) return 0;
  // Rounds up: one tick after frame 0's retrace start gives 1, and so does exactly one
  // kFramePeriod after it.
  return (t - kRetraceStart + kFramePeriod - 1) / kFramePeriod;
}

std::optional<TimePoint> ParseTimePoint(const std::string& text) {
  const std::string_view s = text;
  if (const auto scene = ParseScene(s)) return *scene;
  if (const auto frame = ParseFrame(s)) return *frame;
  // "<time> (<scene> + <seconds> s)": the time, once the description checks out.
  if (const auto open = s.find(" ("); open != std::string_view::npos && s.back() == ')') {
    const auto time = ParseClock(s.substr(0, open));
    // Skips " (" and leaves out the ")": for "0:23.456 (logo + 3.563 s)" open is 8 and the size
    // 25, so 14 characters from index 10.
    const auto into = ParseSceneOffset(s.substr(open + 2, s.size() - open - 3));
    // The description has only to parse; it is not compared with the time, as a scene's start is
    // not known here.
    if (!time || !into) return std::nullopt;
    return *time;
  }
  if (const auto into = ParseSceneOffset(s)) return *into;
  if (const auto time = ParseClock(s)) return *time;
  return std::nullopt;
}

#ifndef __EMSCRIPTEN__  // the page's build says what is wrong only: its size is budgeted
std::string NearestTimePoint(std::string_view given) {
  std::string text(Trimmed(given));
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  auto parses = [](const std::string& s) { return !s.empty() && ParseTimePoint(s).has_value(); };
  // Units written out: "12 sec", "12 seconds".
  for (const std::string_view unit : {"seconds", "second", "secs", "sec"})
    if (text.size() > unit.size() && text.ends_with(unit)) {
      text.resize(text.size() - unit.size());
      while (!text.empty() && text.back() == ' ') text.pop_back();
      text.push_back('s');
      break;
    }
  std::vector<std::string> tries = {text};
  // The later tries start from this copy, so a decimal comma works in them too: "1m5,5s" becomes
  // "1:05.5".
  std::string dots = text;
  std::replace(dots.begin(), dots.end(), ',', '.');
  tries.push_back(dots);
  // "f 3750"
  if (text.size() > 1 && text[0] == 'f') {
    std::string frame = text;
    frame.erase(std::remove(frame.begin(), frame.end(), ' '), frame.end());
    tries.push_back(frame);
  }
  // "1h2m3.5s", "1m5s", "2m": hours, minutes and seconds by their letters.
  {
    int64_t h = 0, m = 0;
    std::string seconds;
    // `any` asks for at least one h or m, so plain seconds do not count as this form. A letter
    // without a whole number before it, as in "1.5m", clears `good`.
    bool good = !dots.empty(), any = false;
    std::string number;
    for (char c : dots) {
      if ((c >= '0' && c <= '9') || c == '.') {
        number += c;
      } else if ((c == 'h' || c == 'm') && !number.empty() &&
                 number.find('.') == std::string::npos) {
        (c == 'h' ? h : m) = std::stoll(number);
        number.clear();
        any = true;
      } else if (c == 's' && !number.empty()) {
        seconds = number;
        number.clear();
      } else if (c != ' ') {
        good = false;
      }
    }
    if (!number.empty()) seconds = number;  // "1m5": the seconds last
    if (good && any) {
      char out[64];
      const std::string s = seconds.empty() ? "0" : seconds;
      // True when fewer than two digits stand before the dot: "1m5s" becomes "1:05" and "1h2m3.5s"
      // becomes "1:02:03.5".
      const bool padded = s.find('.') == std::string::npos ? s.size() < 2 : s.find('.') < 2;
      if (h > 0)
        std::snprintf(out, sizeof out, "%lld:%02lld:%s%s", static_cast<long long>(h),
                      static_cast<long long>(m), padded ? "0" : "", s.c_str());
      else
        std::snprintf(out, sizeof out, "%lld:%s%s", static_cast<long long>(m), padded ? "0" : "",
                      s.c_str());
      tries.push_back(out);
    }
  }
  // "0:65": the seconds past a minute carried over.
  if (const auto colon = dots.rfind(':'); colon != std::string::npos) {
    // With two colons the part before the last one still holds a colon and fails to parse, so only
    // minutes and seconds are carried over.
    const auto minutes = ParseWhole(std::string_view(dots).substr(0, colon));
    const auto rest = ParseMicroseconds(std::string_view(dots).substr(colon + 1));
    if (minutes && rest && *rest >= 60'000'000) {
      const int64_t us = *minutes * 60'000'000 + *rest;
      const int64_t whole = us / 1'000'000, micro = us % 1'000'000;
      char out[64];
      std::snprintf(out, sizeof out, "%lld:%02lld", static_cast<long long>(whole / 60),
                    static_cast<long long>(whole % 60));
      std::string s = out;
      // "0:65.5" leaves 500,000 here, written ".500000" and trimmed to ".5". As micro is not zero,
      // the trimming stops at a digit.
      if (micro) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micro));
        std::string f = fraction;
        while (f.back() == '0') f.pop_back();
        s += f;
      }
      tries.push_back(s);
    }
  }
  for (const std::string& t : tries)
    if (t != given && parses(t)) return t;
  return "";
}
#endif

std::string FormatClock(Ticks t) {
  // Negative times count as 0. The fields are split from the adjusted total, so a step from 59,999
  // to 60,000 ms reads "1:00.000".
  const int64_t ms = LandingMilliseconds(0, std::max<Ticks>(t, 0));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60'000),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

std::string DescribeRunTime(Ticks t, const SceneStarts& scene_starts) {
  int scene = -1;
  // The last match wins, so the scenes must start in the order of their numbers; those with no
  // known start are passed over.
  for (int i = 0; i < kSceneCount; ++i)
    if (scene_starts[i] && *scene_starts[i] <= t) scene = i;
  if (scene < 0) return FormatClock(t);
  // Cut separately from the clock time, with the scene's start as base, so the two printed times
  // may differ from that start by a fraction of a millisecond.
  const int64_t into_ms = LandingMilliseconds(*scene_starts[scene], t);
  char into[32];
  std::snprintf(into, sizeof into, "%lld.%03lld", static_cast<long long>(into_ms / 1000),
                static_cast<long long>(into_ms % 1000));
  return FormatClock(t) + " (" + std::string(kSceneNames[scene]) + " + " + into + " s)";
}

}  // namespace tatitati
