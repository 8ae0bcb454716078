#include "host/window_layout.h"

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

Size PictureShape(Aspect aspect) {
  return aspect == Aspect::Vga ? Size{320, 240} : Size{kScreenWidth, kScreenHeight};
}

Size DefaultWindowSize(Size screen, Aspect aspect, std::optional<int> scale) {
  const Size shape = PictureShape(aspect);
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
  if (const int k = std::min(width / step.width, height / step.height); k >= 1) {
    layout.w = k * step.width;
    layout.h = k * step.height;
  } else {
    const Size shape = PictureShape(aspect);
    // Full width if the area is narrower than the shape, else full height.
    if (int64_t{width} * shape.height <= int64_t{height} * shape.width) {
      layout.w = width;
      layout.h = std::max<int>(1, (int64_t{width} * shape.height + shape.width / 2) / shape.width);
    } else {
      layout.h = height;
      layout.w =
          std::max<int>(1, (int64_t{height} * shape.width + shape.height / 2) / shape.height);
    }
  }
  layout.x = (width - layout.w) / 2;
  layout.y = (height - layout.h) / 2;
  layout.whole = layout.w % kScreenWidth == 0 && layout.h % kScreenHeight == 0;
  layout.scale_x = std::max(1, CeilDiv(layout.w, kScreenWidth));
  layout.scale_y = std::max(1, CeilDiv(layout.h, kScreenHeight));
  return layout;
}

}  // namespace tatitati
