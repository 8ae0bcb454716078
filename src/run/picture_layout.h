#pragma once

#include <optional>

#include "run/geometry.h"

namespace tatitati {

// The one rule by which every host lays out and scales the 320 x 200 picture: the window in its
// drawing area, the page on its canvas's device pixels.

// A window's size: `scale` times the picture's shape, or without a scale the largest whole
// multiple of it that fits in `screen` (at least 1).
Size DefaultWindowSize(Size screen, Aspect aspect, std::optional<int> scale);

// Where the 320 x 200 picture goes in a drawing area, and how it is scaled there.
struct PictureLayout {
  int x = 0;  // the picture's place; the rest of the area is black bars
  int y = 0;
  int w = 0;
  int h = 0;
  // The picture is a whole multiple of 320 x 200 (scale_x by scale_y): each source pixel is a
  // block of whole output pixels, drawn by nearest-neighbour alone.
  bool whole = false;
  // For a smooth finish: the whole multiple just above the picture's size, to which the
  // picture is scaled by nearest-neighbour before it is scaled down linearly to w x h, so only
  // the output pixels on a source pixel's edge mix two colours ("sharp bilinear").
  int scale_x = 1;
  int scale_y = 1;
};

// Lays the picture out in an area of `area` pixels: the largest rectangle of the aspect's shape
// that fits, centred; a whole multiple of 320 x 200 (5 x 6 for 4:3, 1 x 1 for square pixels,
// and their multiples) where that is one, so that a 4K screen's picture fills its height
// rather than keeping to the whole 1600 x 1200.
PictureLayout LayOutPicture(Size area, Aspect aspect);

}  // namespace tatitati
