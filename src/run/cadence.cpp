#include "run/cadence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "run/cat.h"

namespace tatitati {
namespace {

// `x` with `decimals` decimals.
std::string Fixed(double x, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, x);
  return text;
}

constexpr double kTicks = static_cast<double>(kTicksPerSecond);
// A refresh this close after a frame's due time (a millionth of a frame) counts as at it: the
// times are sums of periods in floating point.
constexpr double kSlack = 1e-6;

int64_t FrameAt(double at, double frame) {
  return std::max<int64_t>(0, static_cast<int64_t>(std::floor(at / frame + kSlack)));
}

// A variable rate whose top is below the VGA's cannot follow the frames: it refreshes as often
// as it can, as a fixed rate does.
bool FollowsFrames(const DisplayRate& d) {
  return d.variable() && d.hz >= kVgaHz * (1 - kMultipleTolerance);
}

std::string RateName(const DisplayRate& d) {
  // A range seen from the presents has no bottom known (min_hz 1).
  if (d.variable() && d.min_hz <= 1) return Cat("VRR display up to ", Fixed(d.hz, 0), " Hz");
  if (d.variable()) return Cat("VRR ", Fixed(d.min_hz, 0), "-", Fixed(d.hz, 0), " Hz display");
  // 59.94 and 70.09 keep their decimals; 60 and 144 are whole.
  if (std::abs(d.hz - std::round(d.hz)) < 0.005) return Cat(Fixed(d.hz, 0), " Hz display");
  return Cat(Fixed(d.hz, 2), " Hz display");
}

}  // namespace

std::optional<VideoSync> VideoSyncNamed(std::string_view name) {
  for (size_t i = 0; i < std::size(kVideoSyncNames); ++i)
    if (kVideoSyncNames[i] == name) return static_cast<VideoSync>(i);
  return std::nullopt;
}

std::string_view NameOf(VideoSync sync) {
  return kVideoSyncNames[static_cast<int>(sync)];
}

std::optional<int> VgaMultiple(double hz) {
  const double times = std::round(hz / kVgaHz);
  if (times < 1 || std::abs(hz - times * kVgaHz) > kMultipleTolerance * times * kVgaHz)
    return std::nullopt;
  return static_cast<int>(times);
}

bool ShowsEveryFrame(const DisplayRate& d) {
  if (FollowsFrames(d))
    return d.min_hz <= kVgaHz * (1 + kMultipleTolerance) || d.hz >= 2 * d.min_hz;
  return VgaMultiple(d.hz).has_value();
}

std::optional<MatchedRate> MatchRate(const DisplayRate& d) {
  if (FollowsFrames(d) && ShowsEveryFrame(d)) return MatchedRate{};
  std::optional<MatchedRate> best;
  for (int refreshes = 1; refreshes <= 4; ++refreshes) {
    const double hz = d.hz / refreshes;
    const double speed = hz / kVgaHz;
    if (std::abs(speed - 1) > kMatchTolerance) continue;
    if (!best || std::abs(speed - 1) < std::abs(best->speed - 1))
      best = MatchedRate{refreshes, hz, speed};
  }
  return best;
}

VideoSync Resolve(VideoSync asked, const DisplayRate& d) {
  if (FollowsFrames(d) && ShowsEveryFrame(d)) return VideoSync::Exact;
  switch (asked) {
    case VideoSync::Auto:
      return ShowsEveryFrame(d) ? VideoSync::Exact : VideoSync::Drop;
    case VideoSync::Match:
      return MatchRate(d) ? VideoSync::Match : VideoSync::Drop;
    default:
      return asked;
  }
}

Cadence::Cadence(VideoSync mode, const DisplayRate& d)
    : mode_(mode), refresh_(kTicks / d.hz), frame_(static_cast<double>(kFramePeriod)) {
  // A VGA multiple's refresh is its share of the frame, exactly.
  if (const std::optional<int> times = VgaMultiple(d.hz);
      times && !d.variable() && std::abs(d.hz - *times * kVgaHz) < 1e-9)
    refresh_ = frame_ / *times;
  if (mode == VideoSync::Match) {
    const std::optional<MatchedRate> matched = MatchRate(d);
    const int refreshes = matched ? matched->refreshes : 1;
    frame_ = refresh_ * refreshes;
    speed_ = static_cast<double>(kFramePeriod) / frame_;
  }
}

FrameMix Cadence::At(double at) const {
  FrameMix mix;
  if (mode_ != VideoSync::Blend) {
    mix.frames[0] = FrameAt(at, frame_);
    mix.weights[0] = FrameMix::kWhole;
    mix.count = 1;
    return mix;
  }
  // The period [at - refresh, at): each frame's share of it, rounded so that the shares' sum
  // is whole (each rounds the running sum).
  const double from = at - refresh_;
  const int64_t first = FrameAt(from, frame_);
  const int64_t last = std::max(first, static_cast<int64_t>(std::ceil(at / frame_ - kSlack)) - 1);
  int given = 0;
  for (int64_t n = first; n <= last; ++n) {
    const double end = n == last ? at : std::min(at, static_cast<double>(n + 1) * frame_);
    const auto upto = static_cast<int>(std::lround((end - from) / refresh_ * FrameMix::kWhole));
    const int weight = (n == last ? FrameMix::kWhole : std::min(upto, FrameMix::kWhole)) - given;
    if (weight <= 0) continue;
    if (mix.count == FrameMix::kMost) {
      mix.weights[FrameMix::kMost - 1] += weight;  // a display below 36 Hz: the rest to the last
    } else {
      mix.frames[mix.count] = n;
      mix.weights[mix.count] = weight;
      ++mix.count;
    }
    given += weight;
  }
  return mix;
}

CadenceStats MeasureCadence(VideoSync asked, const DisplayRate& d, double seconds) {
  CadenceStats stats;
  stats.mode = Resolve(asked, d);
  const double frame_ticks = static_cast<double>(kFramePeriod);
  if (FollowsFrames(d)) {
    // Each frame is presented at its due time, and the display refreshes then unless its last
    // refresh was less than its shortest period ago; a frame whose successor is due before its
    // refresh is never shown. (Below the range, the display shows the picture again by itself:
    // that changes nothing seen.)
    const double shortest = kTicks / d.hz;
    const auto frames = static_cast<int64_t>(seconds * kVgaHz);
    double last_refresh = -shortest;
    double shown_previous = 0;
    int64_t left_out = 0, uneven = 0;
    for (int64_t n = 0; n < frames; ++n) {
      const double due = static_cast<double>(n) * frame_ticks;
      const double shown = std::max(due, last_refresh + shortest);
      if (shown >= due + frame_ticks) {
        ++left_out;
        continue;
      }
      stats.largest_phase_error_ms =
          std::max(stats.largest_phase_error_ms, (shown - due) / kTicks * 1e3);
      if (n > 0 && std::abs(shown - shown_previous - frame_ticks) >= shortest / 2) ++uneven;
      shown_previous = shown;
      last_refresh = shown;
    }
    stats.left_out_per_second = static_cast<double>(left_out) / seconds;
    stats.uneven_per_second = static_cast<double>(uneven) / seconds;
    return stats;
  }
  const Cadence cadence(stats.mode, d);
  stats.speed = cadence.speed();
  const double refresh = cadence.refresh_period();
  const double frame = cadence.frame_period();
  const auto refreshes = static_cast<int64_t>(seconds * d.hz);
  const auto frames = static_cast<int64_t>(static_cast<double>(refreshes) * refresh / frame);
  std::vector<int> held(static_cast<size_t>(frames) + FrameMix::kMost, 0);  // in 1/256
  std::vector<double> first_shown(held.size(), -1);
  for (int64_t k = 0; k < refreshes; ++k) {
    const double at = static_cast<double>(k) * refresh;
    const FrameMix mix = cadence.At(at);
    for (int i = 0; i < mix.count; ++i) {
      const auto n = static_cast<size_t>(mix.frames[i]);
      if (n >= held.size()) continue;
      held[n] += mix.weights[i];
      if (first_shown[n] < 0) first_shown[n] = at;
    }
  }
  // The frames well inside the run: its first and last are cut short.
  const double lasts = frame / refresh;  // refreshes a frame lasts
  const double delay = stats.mode == VideoSync::Blend ? refresh : 0;
  int64_t left_out = 0, uneven = 0;
  for (int64_t n = 2; n + 2 < frames; ++n) {
    const auto i = static_cast<size_t>(n);
    if (held[i] == 0) {
      ++left_out;
      continue;
    }
    if (std::abs(held[i] / static_cast<double>(FrameMix::kWhole) - lasts) >= 0.5) ++uneven;
    const double error = std::abs(first_shown[i] - delay - static_cast<double>(n) * frame);
    stats.largest_phase_error_ms = std::max(stats.largest_phase_error_ms, error / kTicks * 1e3);
  }
  const double span = static_cast<double>(refreshes) / d.hz;
  stats.left_out_per_second = static_cast<double>(left_out) / span;
  stats.uneven_per_second = static_cast<double>(uneven) / span;
  return stats;
}

std::string DescribeSync(VideoSync asked, const DisplayRate& d) {
  const std::string rate = RateName(d);
  const VideoSync mode = Resolve(asked, d);
  if (ShowsEveryFrame(d) && mode == VideoSync::Exact) {
    if (FollowsFrames(d)) return rate + ": every frame at its time";
    const int times = *VgaMultiple(d.hz);
    return rate + (times == 1 ? ": every frame at its time"
                              : Cat(": every frame at its time, ", times, " refreshes each"));
  }
  if (mode == VideoSync::Match) {
    const MatchedRate m = *MatchRate(d);
    return Cat(rate, ": plays at ", Fixed(m.hz, 2), " Hz, ", Fixed(std::abs(m.speed - 1) * 100, 1),
               " % ", m.speed >= 1 ? "faster" : "slower", "; ", m.refreshes,
               m.refreshes == 1 ? " refresh" : " refreshes", " a frame");
  }
  const CadenceStats s = MeasureCadence(mode, d, 20);
  std::string what;
  // match asked where no rate is close enough: said, and what drop does instead.
  const std::string no_match =
      asked == VideoSync::Match ? ": no rate for match within 3 %" : std::string();
  if (mode == VideoSync::Blend) {
    what = ": blend mixes the frames a refresh spans, every frame shown";
  } else if (s.left_out_per_second > 0.05) {
    what = Cat(no_match, ": 1 frame in ", Fixed(kVgaHz / s.left_out_per_second, 0), " left out");
  } else if (s.uneven_per_second > 0.05) {
    what = Cat(no_match, ": ", Fixed(s.uneven_per_second, 1), " frames a second held unevenly");
  } else {
    what = no_match + ": every frame shown";
  }
  std::string help;
  if (mode != VideoSync::Blend) help = "--video-sync blend mixes them, ";
  if (mode != VideoSync::Blend && MatchRate(d))
    help = Cat("--video-sync match plays at ", Fixed(MatchRate(d)->hz, 0), " Hz, ");
  const char* refresh = d.hz > 100 ? "140" : "70";
  return Cat(rate, what, "; ", help, "--refresh ", refresh, " or VRR shows every one");
}

}  // namespace tatitati
