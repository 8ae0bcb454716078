#include "host/window/pacer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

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
  const double pace = speed_ * user_speed_;
  if (pace == 1) return origin_host_ + (t - origin_ticks_) * 1000 / kTicksPerMicrosecond;
  return origin_host_ +
         static_cast<HostNanos>(std::floor(static_cast<double>(t - origin_ticks_) * 1000 /
                                           static_cast<double>(kTicksPerMicrosecond) / pace));
}

Ticks Pacer::VirtualAt(HostNanos at) const {
  const auto since = static_cast<double>(at - origin_host_);
  return origin_ticks_ +
         static_cast<Ticks>(std::floor(since * static_cast<double>(kTicksPerMicrosecond) / 1000 *
                                       speed_ * user_speed_));
}

void Pacer::SetMode(VideoSync mode, double speed, Ticks t, HostNanos now) {
  mode_ = mode;
  if (speed == speed_) return;
  speed_ = speed;
  // From here on virtual time runs at the new pace.
  origin_ticks_ = t;
  origin_host_ = now;
}

HostNanos Pacer::RefreshEnd(HostNanos now) const {
  const HostNanos period = refresh_period();
  const HostNanos anchor = have_refresh_ ? last_refresh_ : origin_host_;
  const HostNanos margin = have_refresh_ ? kRefreshMargin : 0;
  const HostNanos since = now + margin - anchor;
  const HostNanos k = since >= 0 ? since / period + 1 : -((-since) / period);
  return anchor + k * period - margin;
}

void Pacer::Align(Ticks t, HostNanos refresh) {
  origin_host_ += refresh - kRefreshMargin - Due(t);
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
  // Exact: every frame whose successor is not due yet.
  if (mode_ == VideoSync::Exact) return Due(t + kFramePeriod) > now;
  const HostNanos refresh_period = this->refresh_period();
  HostNanos shown_at = now;
  if (vsync_ && have_refresh_) {
    const HostNanos since = std::max<HostNanos>(0, now - last_refresh_);
    shown_at = last_refresh_ + (since / refresh_period + 1) * refresh_period - kRefreshMargin;
  }
  return Due(t + kFramePeriod) > shown_at;
}

void Pacer::Presented(HostNanos issued, std::optional<HostNanos> returned) {
  last_present_ = issued;
  if (vsync_ && returned) meter_.Returned(issued, *returned);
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
