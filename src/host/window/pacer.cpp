#include "host/window/pacer.h"

#include <algorithm>
#include <chrono>

namespace tatitati {

void Pacer::Start(Ticks t, HostNanos now) {
  started_ = true;
  origin_ticks_ = t;
  origin_host_ = now;
  last_present_ = now - kLongestGap;
  // Started again while paused (a move while paused): the pause begins here.
  if (paused_) paused_at_ = now;
}

// Ticks to nanoseconds from the origin each time, so rounding never adds up: 1 s = 1,007,000,000
// ticks, 1 ns = 1.007 ticks.
// The one place the speed enters: every frame's due time, and with it what is presented.
HostNanos Pacer::Due(Ticks t) const {
  const HostNanos real = (t - origin_ticks_) * 1000 / kTicksPerMicrosecond;
  return origin_host_ +
         (speed_ == 1.0 ? real : static_cast<HostNanos>(static_cast<double>(real) / speed_));
}

void Pacer::Pause(HostNanos now) {
  if (paused_) return;
  paused_ = true;
  paused_at_ = now;
}

void Pacer::Resume(HostNanos now) {
  if (!paused_) return;
  paused_ = false;
  origin_host_ += now - paused_at_;
}

bool Pacer::ShouldPresent(Ticks t, HostNanos now) const {
  if (now - last_present_ >= kLongestGap) return true;
  HostNanos shown_at = now;
  if (vsync_ && have_refresh_) {
    const HostNanos since = std::max<HostNanos>(0, now - last_refresh_);
    shown_at = last_refresh_ + (since / refresh_period_ + 1) * refresh_period_ - kRefreshMargin;
  }
  return Due(t + kFramePeriod) > shown_at;
}

void Pacer::Presented(HostNanos issued, std::optional<HostNanos> returned) {
  last_present_ = issued;
  if (vsync_ && returned && *returned - issued >= kWaitedForRefresh) {
    have_refresh_ = true;
    last_refresh_ = *returned;
  }
}

HostNanos HostNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace tatitati
