#include "flash/flash_reducer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "run/colour.h"

namespace tatitati {

std::vector<ReducedSpan> SpansToReduce(const FlashResult& original, Ticks margin) {
  std::vector<ReducedSpan> spans;
  for (const FlashSpan& span : original.spans) {
    const ReducedSpan wide{span.start - margin, span.end + margin};
    if (!spans.empty() && wide.start <= spans.back().end)
      spans.back().end = std::max(spans.back().end, wide.end);
    else
      spans.push_back(wide);
  }
  return spans;
}

LightLevels::LightLevels() : nearest_(kSteps + 1) {
  for (int c = 0; c < 256; ++c) linear_[c] = static_cast<float>(LinearComponent(c));
  int c = 0;
  for (int i = 0; i <= kSteps; ++i) {
    const float v = static_cast<float>(i) / kSteps;
    while (c < 255 && linear_[c + 1] - v < v - linear_[c]) ++c;
    nearest_[i] = static_cast<uint8_t>(c);
  }
}

FlashReducer::FlashReducer(std::vector<ReducedSpan> spans) : FlashReducer(std::span(spans)) {
  // The vector's elements stay where they are when it is moved.
  owned_ = std::move(spans);
}

FlashReducer::FlashReducer(std::span<const ReducedSpan> spans)
    : spans_(spans), state_(3 * kScreenBytes), out_(kScreenBytes) {}

bool FlashReducer::Reduces(Ticks time) const {
  for (const ReducedSpan& s : spans_)
    if (time >= s.start && time <= s.end) return true;
  return false;
}

const uint32_t* FlashReducer::Apply(Ticks time, const uint8_t* indices, const uint8_t* palette6) {
  // A run played again from its start (a viewer's move back) starts the filter again.
  if (time < last_time_) active_ = false;
  last_time_ = time;
  if (!Reduces(time)) {
    active_ = false;
    return nullptr;
  }
  if (!palette_known_ || std::memcmp(palette_.data(), palette6, palette_.size()) != 0) {
    std::memcpy(palette_.data(), palette6, palette_.size());
    palette_known_ = true;
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c)
        palette_linear_[i][c] = levels_.linear(WidenComponent(palette6[3 * i + c]));
  }
  if (!active_) {
    // The first frame of a span: the picture as it is.
    for (int i = 0; i < kScreenBytes; ++i) {
      const std::array<float, 3>& target = palette_linear_[indices[i]];
      std::copy(target.begin(), target.end(), &state_[3 * i]);
    }
  } else {
    for (int i = 0; i < kScreenBytes; ++i) {
      const std::array<float, 3>& target = palette_linear_[indices[i]];
      float* s = &state_[3 * i];
      const float dr = target[0] - s[0], dg = target[1] - s[1], db = target[2] - s[2];
      // Luminance is linear in the components, so a fraction k of the way moves it by k of
      // its change. The red amount is max(0, q) of q = 320 (R - G - B), which is linear: it
      // moves by at most a step while q stays below zero, or up to a step past it.
      const float luminance = std::fabs(0.2126f * dr + 0.7152f * dg + 0.0722f * db);
      float k = 1.0f;
      if (luminance > kLuminanceStep) k = kLuminanceStep / luminance;
      const float q = 320.0f * (s[0] - s[1] - s[2]), dq = 320.0f * (dr - dg - db);
      const float q_to = q + dq;
      const float red_change = std::fabs(std::max(0.0f, q_to) - std::max(0.0f, q));
      if (red_change > kRedStep) {
        // The fraction of the way at which the red amount has moved by a step.
        const float room = q > 0 ? kRedStep : kRedStep - q;
        k = std::min(k, room / std::fabs(dq));
      }
      s[0] += k * dr, s[1] += k * dg, s[2] += k * db;
      if (k == 1.0f) s[0] = target[0], s[1] = target[1], s[2] = target[2];
    }
  }
  for (int i = 0; i < kScreenBytes; ++i) {
    const float* s = &state_[3 * i];
    out_[i] = levels_.level(s[0]) << 16 | levels_.level(s[1]) << 8 | levels_.level(s[2]);
  }
  active_ = true;
  return out_.data();
}

}  // namespace tatitati
