#include "run/geometry.h"

#include <algorithm>

#include "machine/display.h"

namespace tatitati {

Size PictureShape(Aspect aspect) {
  return aspect == Aspect::Vga ? Size{320, 240} : Size{kScreenWidth, kScreenHeight};
}

Rect FitPicture(Size area, Aspect aspect, int align) {
  const Size shape = PictureShape(aspect);
  auto down = [align](int64_t v) {
    return static_cast<int>(std::max<int64_t>(align, v / align * align));
  };
  Rect r;
  // Full height if the area is at least as wide as the shape, else full width; the other side
  // rounded to the nearest.
  if (int64_t{area.width} * shape.height >= int64_t{area.height} * shape.width) {
    r.h = down(area.height);
    r.w = down((int64_t{r.h} * shape.width + shape.height / 2) / shape.height);
  } else {
    r.w = down(area.width);
    r.h = down((int64_t{r.w} * shape.height + shape.width / 2) / shape.width);
  }
  r.x = std::max(0, (area.width - r.w) / 2 / align * align);
  r.y = std::max(0, (area.height - r.h) / 2 / align * align);
  return r;
}

}  // namespace tatitati
