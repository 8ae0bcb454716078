#include "host/window/window_layout.h"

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
    layout.x = (width - layout.w) / 2;
    layout.y = (height - layout.h) / 2;
  } else {
    const Rect fit = FitPicture({width, height}, aspect);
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

std::vector<std::string> WrapOverlayLines(const std::vector<std::string>& lines, int columns) {
  const std::size_t most = static_cast<std::size_t>(std::max(columns, 4));
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.size() <= most) {
      out.push_back(line);
      continue;
    }
    const std::size_t gap = line.find("  ");
    std::size_t indent = gap == std::string::npos ? 2 : line.find_first_not_of(' ', gap);
    if (indent == std::string::npos || indent > most / 2) indent = 2;
    std::string rest = line;
    std::string lead;
    while (lead.size() + rest.size() > most) {
      const std::size_t room = most - lead.size();
      std::size_t cut = rest.rfind(' ', room);
      if (cut == std::string::npos || cut == 0 || rest.find_first_not_of(' ') >= cut) cut = room;
      std::string head = rest.substr(0, cut);
      while (!head.empty() && head.back() == ' ') head.pop_back();
      out.push_back(lead + head);
      const std::size_t next = rest.find_first_not_of(' ', cut);
      rest = next == std::string::npos ? "" : rest.substr(next);
      lead.assign(indent, ' ');
    }
    if (!rest.empty()) out.push_back(lead + rest);
  }
  return out;
}

}  // namespace tatitati
