#include "host/window/frame_blender.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tatitati {

void MixPixels(const uint32_t* const* pictures, const int* weights, int count, int pixels,
               uint32_t* out) {
  if (count == 1) {
    std::memcpy(out, pictures[0], static_cast<size_t>(pixels) * sizeof(uint32_t));
    return;
  }
  // Red and blue in one word, green in another: each lane holds at most 255 * 256 + 128.
  for (int i = 0; i < pixels; ++i) {
    uint32_t rb = 0x00800080;
    uint32_t g = 0x00008000;
    for (int k = 0; k < count; ++k) {
      const uint32_t p = pictures[k][i];
      const auto w = static_cast<uint32_t>(weights[k]);
      rb += (p & 0x00ff00ff) * w;
      g += (p & 0x0000ff00) * w;
    }
    out[i] = ((rb >> 8) & 0x00ff00ff) | ((g >> 8) & 0x0000ff00);
  }
}

void FrameBlender::Add(const Frame& frame, const uint32_t* pixels) {
  Kept& k = kept_[next_];
  next_ = (next_ + 1) % kHeld;
  count_ = std::min(count_ + 1, kHeld);
  k.number = frame.number;
  k.time = frame.time;
  std::memcpy(k.indices.data(), frame.indices, kScreenBytes);
  std::memcpy(k.palette.data(), frame.palette, kPaletteBytes);
  k.given = pixels != nullptr;
  if (pixels)
    std::memcpy(k.xrgb.data(), pixels, kScreenBytes * sizeof(uint32_t));
  else
    scan_out_.Convert(frame.indices, frame.palette, k.xrgb.data(), kScreenWidth * 4);
}

const FrameBlender::Kept& FrameBlender::Nearest(int64_t number) const {
  const Kept* best = &kept_[(next_ - 1 + kHeld) % kHeld];
  for (int i = 0; i < count_; ++i) {
    const Kept& k = kept_[(next_ - 1 - i + kHeld) % kHeld];
    if (std::abs(k.number - number) < std::abs(best->number - number)) best = &k;
  }
  return *best;
}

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
      weights[count - 1] += mix.weights[i];
      continue;
    }
    pictures[count] = picture;
    weights[count] = mix.weights[i];
    ++count;
  }
  MixPixels(pictures.data(), weights.data(), count, kScreenBytes, mixed_.data());
  return mixed_.data();
}

}  // namespace tatitati
