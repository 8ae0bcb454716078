/*
 * Keeps the last kHeld frames in a ring, each with its indices, palette and 32-bit picture, and
 * blends them by weight on request. Add fills the slot at `next_`, the oldest once the ring is
 * full; lookups go through Nearest, so a frame no longer held is replaced by the closest one. At
 * least one Add must come before any lookup.
 */
#include "host/window/frame_blender.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tatitati {

void FrameBlender::Add(const Frame& frame, const uint32_t* pixels) {
  Kept& k = kept_[next_];
  next_ = (next_ + 1) % kHeld;
  count_ = std::min(count_ + 1, kHeld);
  k.number = frame.number;
  k.time = frame.time;
  std::memcpy(k.indices.data(), frame.indices, kScreenBytes);
  std::memcpy(k.palette.data(), frame.palette, kPaletteBytes);
  // The picture is filled either way, so this flag alone tells newest_pixels whether it was given
  // or converted from the indices.
  k.given = pixels != nullptr;
  if (pixels)
    std::memcpy(k.xrgb.data(), pixels, kScreenBytes * sizeof(uint32_t));
  else
    scan_out_.Convert(frame.indices, frame.palette, k.xrgb.data(), kScreenWidth * 4);
}

// Searches from the newest back, and only a strictly smaller distance wins, so a tie keeps the
// newer: with 10 and 12 held, 11 gives 12.
const FrameBlender::Kept& FrameBlender::Nearest(int64_t number) const {
  // Adding kHeld keeps the index from going negative when `next_` is 0.
  const Kept* best = &kept_[(next_ - 1 + kHeld) % kHeld];
  for (int i = 0; i < count_; ++i) {
    const Kept& k = kept_[(next_ - 1 - i + kHeld) % kHeld];
    if (std::abs(k.number - number) < std::abs(best->number - number)) best = &k;
  }
  return *best;
}

// The pointers lead into the ring's slot, which the kHeld-th Add after this one overwrites.
Frame FrameBlender::newest() const {
  const Kept& k = kept_[(next_ - 1 + kHeld) % kHeld];
  return {k.number, k.time, k.indices.data(), k.palette.data()};
}

const uint32_t* FrameBlender::newest_pixels() const {
  const Kept& k = kept_[(next_ - 1 + kHeld) % kHeld];
  return k.given ? k.xrgb.data() : nullptr;
}

Frame FrameBlender::Held(int64_t number) const {
  const Kept& k = Nearest(number);
  return {k.number, k.time, k.indices.data(), k.palette.data()};
}

const uint32_t* FrameBlender::Mix(const FrameMix& mix) {
  std::array<const uint32_t*, FrameMix::kMost> pictures{};
  std::array<int, FrameMix::kMost> weights{};
  int count = 0;
  for (int i = 0; i < mix.count; ++i) {
    const uint32_t* picture = Nearest(mix.frames[i]).xrgb.data();
    // Two shares of one held frame (both before the first held) are one share.
    if (count > 0 && pictures[count - 1] == picture) {
      // With 10 the oldest held, shares of 8 and 9 weighing 3 and 5 become one share of 10
      // weighing 8, so the total is unchanged.
      weights[count - 1] += mix.weights[i];
      continue;
    }
    pictures[count] = picture;
    weights[count] = mix.weights[i];
    ++count;
  }
  MixPixels(pictures.data(), weights.data(), count, kScreenBytes, mixed_.data());
  // The next Mix overwrites this buffer.
  return mixed_.data();
}

}  // namespace tatitati
