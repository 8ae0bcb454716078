#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "flash/flash_analyser.h"
#include "machine/display.h"
#include "machine/time.h"

namespace tatitati {

// 8-bit sRGB levels and linear light (LinearComponent), both ways: the level nearest in
// linear light to a value, from a table of 2^16 + 1 steps from 0 to 1, finer than the darkest
// levels' own steps (1 / 3295), so that it is the nearest level to within a fraction of one.
class LightLevels {
 public:
  LightLevels();
  float linear(uint32_t level) const { return linear_[level]; }
  uint32_t level(float linear) const {
    // The step is never negative: a half added and cut off rounds it to the nearest.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    return nearest_[static_cast<uint32_t>(std::clamp(linear, 0.0f, 1.0f) * kSteps + 0.5f)];
  }

 private:
  static constexpr int kSteps = 1 << 16;
  std::array<float, 256> linear_{};
  std::vector<uint8_t> nearest_;
};

// A stretch of virtual time in which the picture is reduced.
struct ReducedSpan {
  Ticks start;
  Ticks end;
};

// The stretches to reduce for what an analysis of the original found: each span that breaks a
// threshold, from `margin` before its start (the second whose flashes it counts, and more) to
// `margin` after its end, joined where they meet.
std::vector<ReducedSpan> SpansToReduce(const FlashResult& original, Ticks margin = kTicksPerSecond);

// The reduced-flash picture: within the spans, every pixel's colour moves towards the frame's
// in linear light, by at most a small step of relative luminance and of the red amount a frame
// (kLuminanceStep, kRedStep), so a transition large enough to count takes more frames than a
// second holds seven of; slower changes pass as they are. Outside the spans the frame is left
// as it is. The pixels come out as 0xXXRRGGBB, each component the 8-bit level nearest in
// linear light.
class FlashReducer {
 public:
  // A tenth of relative luminance over 16 frames: with up to half a level of rounding at each
  // end, a counted transition takes at least 14 frames, seven of them at least 84 (a second
  // holds 71 at the VGA's rate).
  static constexpr float kLuminanceStep = 0.1f / 16;
  // The red amount's threshold, 20, over 40 frames (its rounding is up to 4.5 at each end).
  static constexpr float kRedStep = 20.0f / 40;

  explicit FlashReducer(std::vector<ReducedSpan> spans);
  // With spans kept elsewhere, for as long as the reducer (the page's table).
  explicit FlashReducer(std::span<const ReducedSpan> spans);
  FlashReducer(const FlashReducer&) = delete;
  FlashReducer& operator=(const FlashReducer&) = delete;

  bool Reduces(Ticks time) const;
  // The reduced picture of a frame (valid until the next call), or nullptr outside the spans,
  // where the frame is shown as it is. Frames come in order of time. Allocates nothing.
  const uint32_t* Apply(Ticks time, const uint8_t* indices, const uint8_t* palette6);

  std::span<const ReducedSpan> spans() const { return spans_; }

 private:
  std::vector<ReducedSpan> owned_;
  std::span<const ReducedSpan> spans_;
  bool active_ = false;
  Ticks last_time_ = 0;
  std::vector<float> state_;  // red, green, blue in linear light, a pixel after another
  std::vector<uint32_t> out_;
  LightLevels levels_;
  std::array<uint8_t, kPaletteBytes> palette_{};
  bool palette_known_ = false;
  std::array<std::array<float, 3>, 256> palette_linear_{};
};

}  // namespace tatitati
