#pragma once

#include <cstdint>

namespace tatitati {

// The shape a host shows the 320 x 200 picture in.
enum class Aspect {
  Vga,     // a VGA monitor's 4:3 screen: each pixel 1.2 times as tall as wide
  Square,  // square pixels: the picture in its own 8:5
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// The picture's shape in the smallest whole numbers: 320 x 240 for 4:3, 320 x 200 for square
// pixels.
Size PictureShape(Aspect aspect);

// The size for video sites (--size 4k, --preset site): above 1080p, where they keep their better
// codec, and each VGA pixel an even block, 10 x 12 (10 x 10 with square pixels); the crt look's
// 400 beam lines 6 (5) rows each.
constexpr Size SiteSize(Aspect aspect) {
  return aspect == Aspect::Vga ? Size{3200, 2400} : Size{3200, 2000};
}

// The largest rectangle of the aspect's shape that fits in `area`, centred, with every side and
// position a multiple of `align` (2 where colour is stored at half resolution); at least one
// step of `align` on each side.
Rect FitPicture(Size area, Aspect aspect, int align = 1);

// Nearest-neighbour scaling from `source` to `out` coordinates: the source coordinate nearest to
// the centre of output coordinate `i`.
constexpr int NearestSource(int i, int source, int out) {
  return static_cast<int>((2 * int64_t{i} + 1) * source / (2 * int64_t{out}));
}

}  // namespace tatitati
