#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/window/scan_out.h"
#include "machine/display.h"
#include "run/cadence.h"
#include "run/pixel_mix.h"

namespace tatitati {

// The newest frames of a run and their pictures, for --video-sync blend: a refresh that spans
// frames shows their mix by the shares Cadence gives (FrameMix). Mixed channel by channel in
// 256ths that add up to 256, so a pixel equal in every frame of a mix stays exactly as it is
// (MixPixels, the page's rule too).
class FrameBlender {
 public:
  static constexpr int kHeld = FrameMix::kMost + 1;

  void Clear() { count_ = 0; }
  // The frame came: its picture is `pixels` (320 x 200 XRGB: the reduced-flash picture), or
  // else its indices through its palette. Kept, with its indices and palette.
  void Add(const Frame& frame, const uint32_t* pixels);
  bool empty() const { return count_ == 0; }
  // The newest frame held (indices and palette as it came), and its pixels if it was given
  // them.
  Frame newest() const;
  const uint32_t* newest_pixels() const;
  // The frame `number` as held, or the held frame nearest it (a mix reaching back before the
  // first frame held, after a move).
  Frame Held(int64_t number) const;

  // The mix's picture, 320 x 200 XRGB, valid until the next call.
  const uint32_t* Mix(const FrameMix& mix);

 private:
  struct Kept {
    int64_t number = -1;
    Ticks time = 0;
    std::array<uint8_t, kScreenBytes> indices{};
    std::array<uint8_t, kPaletteBytes> palette{};
    std::vector<uint32_t> xrgb = std::vector<uint32_t>(kScreenBytes);
    bool given = false;  // xrgb are pixels given, not the indices' colours
  };
  const Kept& Nearest(int64_t number) const;

  std::array<Kept, kHeld> kept_;
  int count_ = 0;
  int next_ = 0;
  ScanOut scan_out_;
  std::vector<uint32_t> mixed_ = std::vector<uint32_t>(kScreenBytes);
};

}  // namespace tatitati
