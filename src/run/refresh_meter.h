#pragma once

#include <array>
#include <cstdint>

namespace tatitati {

// Tells how a display refreshes from the presents that waited for it: the times each was
// issued and returned, in nanoseconds of one clock. On a fixed rate a present returns at a
// refresh, so the returns lie on one grid of refreshes and a present waits anything up to a
// refresh; on a variable rate (VRR) the display refreshes when the picture comes, so the
// returns follow the presents (the frames) by about the same short wait, off any grid. Also
// measures a fixed rate's period from the returns (60 Hz may be 59.94).
class RefreshMeter {
 public:
  // `nominal`: the period the system says (SDL's display mode, whole hertz).
  explicit RefreshMeter(int64_t nominal) : nominal_(nominal) {}

  void Returned(int64_t issued, int64_t returned);
  void Reset() {
    count_ = 0;
    seen_fixed_ = false;
  }
  // After enough presents (kEnough): the display refreshes when the pictures come. Once the
  // waits have spread over a refresh, the rate is fixed until Reset: a driver that queues
  // presents returns at once until its queue is full, which looks like a variable rate while
  // it lasts.
  bool variable() const;
  // The period of the refreshes: measured on a fixed rate once enough presents returned whole
  // refreshes apart, else the nominal one.
  int64_t period() const;
  int64_t nominal() const { return nominal_; }
  void SetNominal(int64_t nominal) {
    nominal_ = nominal;
    Reset();
  }

  static constexpr int kKept = 32;
  static constexpr int kEnough = 16;

 private:
  int64_t At(int back) const;  // the return `back` presents before the newest
  int64_t nominal_;
  std::array<int64_t, kKept> issued_{};
  std::array<int64_t, kKept> returned_{};
  int count_ = 0;
  int next_ = 0;
  bool seen_fixed_ = false;
};

}  // namespace tatitati
