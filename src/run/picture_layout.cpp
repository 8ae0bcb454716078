#include "run/picture_layout.h"

#include <algorithm>

#include "machine/display.h"

namespace tatitati {
namespace {

// The smallest whole multiple of 320 x 200 in the aspect's shape: 1600 x 1200 (x5 across, x6
// down) for 4:3, the picture itself for square pixels.
Size WholeStep(Aspect aspect) {
  return aspect == Aspect::Vga ? Size{5 * kScreenWidth, 6 * kScreenHeight}
                               : Size{kScreenWidth, kScreenHeight};
}

int CeilDiv(int a, int b) {
  return (a + b - 1) / b;
}

}  // namespace

Size DefaultWindowSize(Size screen, Aspect aspect, std::optional<int> scale) {
  const Size shape = PictureShape(aspect);
  // On a 1920 x 1080 screen, 4:3 gives min(6, 4) = 4, so 1280 x 960. A given scale is not limited
  // to the screen.
  const int k =
      scale ? *scale
            : std::max(1, std::min(screen.width / shape.width, screen.height / shape.height));
  return {k * shape.width, k * shape.height};
}

PictureLayout LayOutPicture(Size area, Aspect aspect) {
  const int width = std::max(1, area.width);
  const int height = std::max(1, area.height);
  PictureLayout layout;
  const Size step = WholeStep(aspect);
  const Rect fit = FitPicture({width, height}, aspect);
  // The largest picture of the aspect's shape that fits: the largest whole multiple where no
  // larger picture fits by a whole VGA pixel's block more (the fit rounds its other side to
  // the nearest pixel, a whole multiple does not), else the fit itself.
  const int block_w = step.width / kScreenWidth, block_h = step.height / kScreenHeight;
  if (const int k = std::min(width / step.width, height / step.height);
      k >= 1 && fit.w - k * step.width < block_w && fit.h - k * step.height < block_h) {
    layout.w = k * step.width;
    layout.h = k * step.height;
    layout.x = (width - layout.w) / 2;
    layout.y = (height - layout.h) / 2;
  } else {
    layout.x = fit.x;
    layout.y = fit.y;
    layout.w = fit.w;
    layout.h = fit.h;
  }
  layout.whole = layout.w % kScreenWidth == 0 && layout.h % kScreenHeight == 0;
  layout.scale_x = std::max(1, CeilDiv(layout.w, kScreenWidth));
  layout.scale_y = std::max(1, CeilDiv(layout.h, kScreenHeight));
  return layout;
}

}  // namespace tatitati
