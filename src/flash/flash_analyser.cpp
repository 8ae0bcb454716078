/*
 * Finds the stretches of a picture sequence in which too large a share of a viewer's field
 * flashes, by luminance or by saturated red. Each Add call fills the levels of every place and
 * runs Step, which drops transitions a second old, lets Track count new ones and has Measure
 * search for the field-sized window with the most flashing places. The counts are shared by all
 * viewings; window sizes and results are kept per viewing. Pictures must come in time order, since
 * old transitions leave from the front of a queue.
 */
#include "flash/flash_analyser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "run/colour.h"

namespace tatitati {
namespace {

// Bits of a place's flags: its present transition is already counted, its starting level was
// saturated red, its farthest level is saturated red.
constexpr uint8_t kCounted = 1;
constexpr uint8_t kAnchorRed = 2;
constexpr uint8_t kRunRed = 4;

// The thresholds of a transition: general, 0.1 or more of relative luminance (with the darker
// state below 0.8); red, more than 20 of the red amount.
constexpr float kGeneralChange = 0.1f;
constexpr float kDarkerBelow = 0.8f;
constexpr float kRedChange = 20.0f;

float Linear(uint8_t c8) {
  return static_cast<float>(LinearComponent(c8));
}

}  // namespace

// Bytes 0 to 10 take the straight part (10 / 255 = 0.0392), 11 and up the power curve; 255 gives
// 1.
double LinearComponent(uint8_t c8) {
  const double c = c8 / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(uint8_t r8, uint8_t g8, uint8_t b8) {
  return 0.2126 * LinearComponent(r8) + 0.7152 * LinearComponent(g8) + 0.0722 * LinearComponent(b8);
}

double RedAmount(uint8_t r8, uint8_t g8, uint8_t b8) {
  return std::max(0.0, LinearComponent(r8) - LinearComponent(g8) - LinearComponent(b8)) * 320.0;
}

bool SaturatedRed(uint8_t r8, uint8_t g8, uint8_t b8) {
  const double r = LinearComponent(r8), sum = r + LinearComponent(g8) + LinearComponent(b8);
  // Black would pass as 0 >= 0, so the sum is tested first.
  return sum > 0 && r >= 0.8 * sum;
}

FlashAnalyser::FlashAnalyser(int width, int height, const std::vector<Viewing>& viewings)
    : w_(width),
      h_(height),
      n_(width * height),
      luminance_(n_),
      red_amount_(n_),
      saturated_(n_),
      table_(static_cast<std::size_t>((w_ + 1) * (h_ + 1))),
      sums_(static_cast<std::size_t>(w_)) {
  for (Signal& s : signals_) {
    s.anchor.assign(n_, 0.0f);
    s.run.assign(n_, 0.0f);
    s.direction.assign(n_, 0);
    s.flags.assign(n_, 0);
    s.counts.assign(n_, 0);
  }
  for (int c = 0; c < 256; ++c) linear_[c] = Linear(static_cast<uint8_t>(c));
  for (const Viewing& v : viewings) {
    const double field_w = width * kFieldWidthDegrees / v.width_degrees;
    const double field_h = height * kFieldHeightDegrees / v.height_degrees;
    Seen seen;
    // The window must fit the picture, but field_area keeps the unclamped size: a picture half as
    // wide as the field gets a window of its full width and a share of about a half at most.
    seen.window_w = std::clamp(static_cast<int>(std::lround(field_w)), 1, width);
    seen.window_h = std::clamp(static_cast<int>(std::lround(field_h)), 1, height);
    seen.field_area = field_w * field_h;
    seen_.push_back(seen);
  }
}

// The two signals' levels of a colour, the same for indexed and RGB pictures.
void FlashAnalyser::Levels(uint32_t r8, uint32_t g8, uint32_t b8, float& luminance, float& red,
                           uint8_t& saturated) const {
  const float r = linear_[r8], g = linear_[g8], b = linear_[b8];
  luminance = 0.2126f * r + 0.7152f * g + 0.0722f * b;
  red = std::max(0.0f, r - g - b) * 320.0f;
  saturated = r + g + b > 0 && r >= 0.8f * (r + g + b);
}

// Levels are worked out once per palette entry and copied by index; a changed palette makes a new
// picture even with equal indices.
void FlashAnalyser::AddIndexed(Ticks time, const uint8_t* indices, const uint8_t* palette6) {
  bool same_palette = palette_known_;
  if (!palette_known_ || std::memcmp(palette_.data(), palette6, palette_.size()) != 0) {
    same_palette = false;
    std::memcpy(palette_.data(), palette6, palette_.size());
    palette_known_ = true;
    for (int i = 0; i < 256; ++i)
      Levels(WidenComponent(palette6[3 * i]), WidenComponent(palette6[3 * i + 1]),
             WidenComponent(palette6[3 * i + 2]), palette_luminance_[i], palette_red_[i],
             palette_saturated_[i]);
  }
  // A picture like the one before changes nothing but the past second.
  same_ = same_palette && last_indices_.size() == static_cast<std::size_t>(n_) &&
          std::memcmp(last_indices_.data(), indices, n_) == 0;
  if (!same_) {
    last_indices_.assign(indices, indices + n_);
    for (int i = 0; i < n_; ++i) {
      luminance_[i] = palette_luminance_[indices[i]];
      red_amount_[i] = palette_red_[indices[i]];
      saturated_[i] = palette_saturated_[indices[i]];
    }
  }
  Step(time);
}

void FlashAnalyser::AddXrgb(Ticks time, const uint32_t* pixels) {
  for (int i = 0; i < n_; ++i)
    Levels((pixels[i] >> 16) & 0xFF, (pixels[i] >> 8) & 0xFF, pixels[i] & 0xFF, luminance_[i],
           red_amount_[i], saturated_[i]);
  same_ = false;
  // With no indices to compare, the next indexed picture cannot be taken for a repeat of an older
  // one.
  last_indices_.clear();
  Step(time);
}

void FlashAnalyser::AddSame(Ticks time) {
  same_ = true;
  Step(time);
}

// Follows one signal at every place: a transition ends at a peak or valley, found when the
// signal has gone back from it by the threshold; it counts once, at the picture where it first
// is large enough.
void FlashAnalyser::Track(Signal& s, const float* values, const uint8_t* red, float threshold,
                          bool general, uint8_t bit, std::vector<uint8_t>& marked, int& marks) {
  if (frames_ == 0) {
    for (int i = 0; i < n_; ++i) {
      s.anchor[i] = s.run[i] = values[i];
      s.flags[i] = red[i] ? kAnchorRed | kRunRed : 0;
    }
    return;
  }
  for (int i = 0; i < n_; ++i) {
    const float v = values[i];
    float run = s.run[i];
    if (v == run) continue;
    float anchor = s.anchor[i];
    int8_t direction = s.direction[i];
    uint8_t flags = s.flags[i];
    const uint8_t v_red = red[i] ? kRunRed : 0;
    if (direction == 0) {
      direction = v > anchor ? 1 : -1;
      run = v;
      flags = (flags & ~kRunRed) | v_red;
    } else if ((v - run) * direction > 0) {  // farther the same way
      run = v;
      flags = (flags & ~kRunRed) | v_red;
    } else if ((run - v) * direction >= threshold) {  // back by the threshold: a peak or valley
      // The old extreme starts the opposite transition, and dropping kCounted lets that one count
      // too: 0.2, 0.5, 0.35 rises by 0.3, then falls by 0.15, two transitions.
      anchor = run;
      run = v;
      direction = static_cast<int8_t>(-direction);
      flags = static_cast<uint8_t>((flags & kRunRed ? kAnchorRed : 0) | v_red);
    } else if ((anchor - v) * direction > 0) {  // past the last peak or valley: a new one
      // The move so far stayed under the threshold and is forgotten: after 0.50 and 0.53, a 0.48
      // becomes the new start.
      anchor = run = v;
      flags = v_red ? kAnchorRed | kRunRed : 0;
    } else {
      // A small move back, within the transition.
      s.run[i] = run;
      // The extreme stays put, so a slow drift adds up against it: 0.50, 0.45, 0.39 turns at the
      // last, 0.11 back.
      continue;
    }
    // An uncounted transition is tested again as it goes farther: a fall from 0.95 to 0.82 stays
    // too bright, but counts once it reaches 0.75.
    if (!(flags & kCounted)) {
      const float change = std::fabs(run - anchor);
      const bool counts = general ? change >= threshold && std::min(anchor, run) < kDarkerBelow
                                  : change > threshold && (flags & (kAnchorRed | kRunRed));
      if (counts) {
        flags |= kCounted;
        // flashing_ moves only when a count steps over the limit, so it holds the number of places
        // above it; bits 1 and 2 give indices 0 and 1.
        if (++s.counts[i] == kMostTransitions + 1) ++flashing_[bit >> 1];
        if (!marked[i]) ++marks;
        marked[i] |= bit;
      }
    }
    s.anchor[i] = anchor;
    s.run[i] = run;
    s.direction[i] = direction;
    s.flags[i] = flags;
  }
}

void FlashAnalyser::Step(Ticks time) {
  // The second before this picture: transitions older than it leave the counts.
  while (!past_.empty() && past_.front().time <= time - kTicksPerSecond) {
    Past& old = past_.front();
    if (old.marks > 0)
      for (int i = 0; i < n_; ++i) {
        const uint8_t m = old.marked[i];
        if (m == 0) continue;
        // Undoes Track's counting: the count before the decrement is compared, so a place falling
        // back to the limit lowers flashing_ once.
        for (int kind = 0; kind < 2; ++kind)
          if (m & (1 << kind) && signals_[kind].counts[i]-- == kMostTransitions + 1)
            --flashing_[kind];
      }
    spare_.push_back(std::move(old.marked));
    past_.pop_front();
  }
  std::vector<uint8_t> marked;
  if (!spare_.empty()) {
    marked = std::move(spare_.back());
    spare_.pop_back();
    std::fill(marked.begin(), marked.end(), 0);
  } else {
    marked.assign(n_, 0);
  }
  int marks = 0;
  // A repeat would change no place: Track would find the level equal to run, or make the same
  // small move back again.
  if (!same_ || frames_ == 0) {
    Track(signals_[0], luminance_.data(), saturated_.data(), kGeneralChange, true, 1, marked,
          marks);
    Track(signals_[1], red_amount_.data(), saturated_.data(), kRedChange, false, 2, marked, marks);
  }
  past_.push_back({time, marks, std::move(marked)});
  ++frames_;
  Measure(time, 0);
  Measure(time, 1);
}

void FlashAnalyser::Measure(Ticks time, int kind) {
  // A span outlasts short lulls: it closes at a picture not over the limit that comes a second or
  // more after the last one over it.
  auto close_gap = [&](Seen& seen) {
    if (seen.open[kind] && time - seen.last_exceeding[kind] >= kTicksPerSecond)
      seen.open[kind] = false;
  };
  // Beyond this test at least one place flashes and some window covers it, so the later division
  // by best is never by zero.
  if (flashing_[kind] == 0) {
    for (Seen& seen : seen_) close_gap(seen);
    return;
  }
  const std::vector<uint16_t>& counts = signals_[kind].counts;
  // Summed areas of the places flashing more than three times in the past second.
  const int stride = w_ + 1;
  // Entry (y + 1, x + 1) of table_ counts the flashing places in rows 0..y and columns 0..x; row 0
  // and column 0 stay 0.
  for (int y = 0; y < h_; ++y) {
    int row = 0;
    const uint16_t* c = counts.data() + y * w_;
    const int32_t* above = table_.data() + y * stride;
    int32_t* here = table_.data() + (y + 1) * stride;
    for (int x = 0; x < w_; ++x) {
      row += c[x] > kMostTransitions;
      here[x + 1] = above[x + 1] + row;
    }
  }
  for (Seen& seen : seen_) {
    const int ww = seen.window_w, wh = seen.window_h;
    // Each row of fields' counts in a plain loop (a vector at a time), then its largest.
    int best = 0, best_x = 0, best_y = 0;
    const int across = w_ - ww + 1;
    for (int y = 0; y + wh <= h_; ++y) {
      const int32_t* top = table_.data() + y * stride;
      const int32_t* bottom = top + wh * stride;
      int32_t* sums = sums_.data();
      int32_t most = 0;
      for (int x = 0; x < across; ++x) {
        sums[x] = bottom[x + ww] - bottom[x] - top[x + ww] + top[x];
        most = std::max(most, sums[x]);
      }
      // Strictly greater, so among equal windows the topmost, and in it the leftmost, is kept.
      if (most > best) {
        best = most, best_y = y;
        best_x = static_cast<int>(std::find(sums, sums + across, most) - sums);
      }
    }
    const double share = best / seen.field_area;
    // The flash rate of that field: half the mean count of transitions of its flashing places.
    int64_t transitions = 0;
    for (int y = best_y; y < best_y + wh; ++y)
      for (int x = best_x; x < best_x + ww; ++x) {
        const int c = counts[y * w_ + x];
        if (c > kMostTransitions) transitions += c;
      }
    // An up and a down make one flash, so a mean of 8 transitions gives 4.
    const double rate = 0.5 * static_cast<double>(transitions) / best;
    // Noted under the limit too, with the rate of the same picture; a span's two maxima may come
    // from different pictures.
    if (share > seen.largest[kind]) seen.largest[kind] = share, seen.largest_rate[kind] = rate;
    if (share <= kAreaLimit) {
      close_gap(seen);
      continue;
    }
    std::vector<FlashSpan>& spans = seen.spans[kind];
    if (!seen.open[kind]) {
      spans.push_back({kind == 0 ? FlashKind::General : FlashKind::Red, time, time, rate, share});
      seen.open[kind] = true;
    }
    FlashSpan& span = spans.back();
    span.end = time;
    span.flashes_per_second = std::max(span.flashes_per_second, rate);
    span.area_share = std::max(span.area_share, share);
    seen.last_exceeding[kind] = time;
  }
}

FlashResult FlashAnalyser::Result(std::size_t which) const {
  const Seen& seen = seen_.at(which);
  FlashResult result;
  result.frames = frames_;
  result.spans = seen.spans[0];
  result.spans.insert(result.spans.end(), seen.spans[1].begin(), seen.spans[1].end());
  // Stable, so a general span stays ahead of a red one with the same start.
  std::stable_sort(result.spans.begin(), result.spans.end(),
                   [](const FlashSpan& a, const FlashSpan& b) { return a.start < b.start; });
  result.largest_area_share = seen.largest;
  result.flashes_per_second = seen.largest_rate;
  return result;
}

}  // namespace tatitati
