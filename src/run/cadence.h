#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/time.h"

namespace tatitati {

// How the VGA's 70.086 frames a second go to a display of another rate (mpv's --video-sync).
enum class VideoSync {
  Auto,   // exact where the display shows every frame at its time, else drop
  Exact,  // each frame presented at its due time
  Drop,   // each refresh shows the newest frame due: frames left out evenly
  Blend,  // a refresh spanning frames shows their mix by the share of it each covers
  Match,  // played at the display's rate or a whole fraction of it, within 3 %
};
inline constexpr std::string_view kVideoSyncNames[] = {"auto", "exact", "drop", "blend", "match"};
std::optional<VideoSync> VideoSyncNamed(std::string_view name);
std::string_view NameOf(VideoSync sync);

// The VGA's frame rate: 125,875 / 1,796 Hz.
inline constexpr double kVgaHz = static_cast<double>(kFrameRateNumerator) / kFrameRateDenominator;

// How a display refreshes: at a fixed rate, or (VRR) whenever a picture comes, at most `hz`
// times a second and at least `min_hz` times (it shows the last picture again when none came).
struct DisplayRate {
  double hz = 60;
  double min_hz = 0;  // > 0: a variable refresh rate from min_hz to hz
  bool variable() const { return min_hz > 0; }
};

// Within this share of a whole multiple of the VGA's rate a fixed display shows every frame
// for the same number of refreshes (70, 140, 210, 280 Hz).
inline constexpr double kMultipleTolerance = 0.005;
// match plays at most this much faster or slower than the VGA.
inline constexpr double kMatchTolerance = 0.03;

// The whole multiple of the VGA's rate `hz` is within kMultipleTolerance of (1 for 70 Hz, 2
// for 140 Hz), or none.
std::optional<int> VgaMultiple(double hz);
// Whether the display can show every frame at its time: a variable rate that holds 70 Hz (or
// doubles frames below its range: a range at least 2:1), or a fixed rate at a VGA multiple.
bool ShowsEveryFrame(const DisplayRate& display);

// What match plays at on a display: every frame held `refreshes` refreshes, the frames at `hz`,
// `speed` times the VGA's pace (72 Hz on a 144 Hz display: 2 refreshes, 1.027). None where no
// whole fraction of the rate is within kMatchTolerance (60 Hz).
struct MatchedRate {
  int refreshes = 1;
  double hz = kVgaHz;
  double speed = 1;
};
std::optional<MatchedRate> MatchRate(const DisplayRate& display);

// The mode `asked` comes to on a display: auto is exact where ShowsEveryFrame, else drop;
// match is drop where the display has no matched rate; on a variable rate every mode presents
// each frame at its time (exact), as the display follows the frames.
VideoSync Resolve(VideoSync asked, const DisplayRate& display);

// The picture of one refresh: one frame, or up to three and their shares of it (in 1/256,
// summing to 256). Frames are counted from the first shown, 0 on.
struct FrameMix {
  static constexpr int kMost = 3;
  static constexpr int kWhole = 256;
  std::array<int64_t, kMost> frames{};
  std::array<int, kMost> weights{};
  int count = 0;
};

// Which frame, or frames, each refresh of a fixed-rate display shows in a mode (resolved: not
// auto). Times are in ticks of played time from the first frame's due time (at match's
// speed for match): frame n is due at n * frame_period().
//
// A refresh at time `at` (the moment its picture goes on screen, less the margin a present
// needs) shows, in exact and drop, the newest frame due by then; in blend, the frames of the
// refresh period before it, each by the share of that period it covers, so that each frame's
// shares add up to its length in refreshes, and a pixel equal in all stays as it is; in match,
// frame k / refreshes at refresh k.
class Cadence {
 public:
  Cadence(VideoSync mode, const DisplayRate& display);

  VideoSync mode() const { return mode_; }
  double refresh_period() const { return refresh_; }  // ticks of played time
  double frame_period() const { return frame_; }
  double speed() const { return speed_; }
  FrameMix At(double at) const;

 private:
  VideoSync mode_;
  double refresh_;
  double frame_;
  double speed_ = 1;
};

// What a mode does on a display, measured over a run of frames: frames never shown, frames held
// for more or fewer refreshes than the nearest whole number of refreshes a frame lasts (in
// blend: shown for shares adding up to half a refresh more or less than their length), each a
// second; and the largest distance between when a frame first shows and its due time (blend:
// after its constant delay of one refresh). For a fixed rate the first frame is due at a
// refresh, as the window's pacer ties them.
struct CadenceStats {
  VideoSync mode = VideoSync::Drop;  // as resolved
  double speed = 1;
  double left_out_per_second = 0;
  double uneven_per_second = 0;
  double largest_phase_error_ms = 0;
};
CadenceStats MeasureCadence(VideoSync asked, const DisplayRate& display, double seconds = 60);

// One line for the user: what the display's rate does to the frames in the mode, and what
// would show every one ("60 Hz display: 1 frame in 7 left out; --video-sync blend mixes them,
// --refresh 70 or VRR shows every one").
std::string DescribeSync(VideoSync asked, const DisplayRate& display);

}  // namespace tatitati
