#include "run/refresh_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tatitati {
namespace {

constexpr int64_t kMillisecond = 1'000'000;
// Returns this far apart are compared with the grid: a variable rate that follows 70.086 Hz
// frames lands near a whole refresh at one distance or another, never at all of them.
constexpr int kLags[] = {1, 2, 3, 5, 7, 11};

}  // namespace

void RefreshMeter::Returned(int64_t issued, int64_t returned) {
  issued_[next_] = issued;
  returned_[next_] = returned;
  next_ = (next_ + 1) % kKept;
  count_ = std::min(count_ + 1, kKept);
  if (count_ < kEnough || seen_fixed_) return;
  int64_t shortest = returned_[0] - issued_[0], longest = shortest;
  for (int i = 0; i < count_; ++i) {
    shortest = std::min(shortest, returned_[i] - issued_[i]);
    longest = std::max(longest, returned_[i] - issued_[i]);
  }
  seen_fixed_ = longest - shortest >= nominal_ / 4;
}

int64_t RefreshMeter::At(int back) const {
  return returned_[((next_ - 1 - back) % kKept + kKept) % kKept];
}

bool RefreshMeter::variable() const {
  // On a fixed rate the waits spread over a refresh (the presents come at the frames' times,
  // the returns at the refreshes'; Returned notes it); they are all short and alike on a
  // variable one, whose returns lie off any grid of refreshes.
  if (count_ < kEnough || seen_fixed_) return false;
  const int64_t off = std::max(kMillisecond, nominal_ / 8);
  int pairs = 0, off_grid = 0;
  for (int lag : kLags)
    for (int i = 0; i + lag < count_; ++i) {
      const int64_t d = At(i) - At(i + lag);
      const int64_t whole = (d + nominal_ / 2) / nominal_;
      ++pairs;
      if (std::abs(d - whole * nominal_) > off) ++off_grid;
    }
  return pairs > 0 && 2 * off_grid >= pairs;
}

int64_t RefreshMeter::period() const {
  if (count_ < kEnough || variable()) return nominal_;
  // Each interval between returns over its whole number of refreshes, where that is clear.
  double sum = 0;
  int used = 0;
  for (int i = 0; i + 1 < count_; ++i) {
    const int64_t d = At(i) - At(i + 1);
    const int64_t whole = (d + nominal_ / 2) / nominal_;
    if (whole < 1 || std::abs(d - whole * nominal_) > nominal_ / 50) continue;
    sum += static_cast<double>(d) / static_cast<double>(whole);
    ++used;
  }
  return used >= kEnough / 2 ? std::llround(sum / used) : nominal_;
}

}  // namespace tatitati
