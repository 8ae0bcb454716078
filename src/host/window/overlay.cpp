/*
 * Lays text out as rows of fixed-width glyphs and paints them into a pixel buffer. Sizes are
 * reckoned in unscaled overlay pixels and multiplied by the step only when drawing. A caller gets
 * the step from the picture's width, then the columns from both, and passes the two to
 * DrawOverlayText, which wraps before it measures the box.
 */
#include "host/window/overlay.h"

#include <algorithm>
#include <cstddef>

#include "machine/font.h"

namespace tatitati {

// The floor of 1 matters because the step is a divisor in OverlayColumns and in the glyph loop.
int OverlayStep(int picture_width) {
  return std::max(1, picture_width / 640);
}

// Inset and margin count on both sides: 640 wide at step 1 gives (640 - 16) / 8 = 78 columns, and
// so does 1280 at step 2.
int OverlayColumns(int picture_width, int step) {
  return (picture_width / step - 2 * (kOverlayInset + kOverlayMargin)) / kOverlayGlyph;
}

int OverlayLineHeight(int lines, int rows) {
  // The last line needs no gap below it. Ten lines in 100 rows: height 10 takes 100 - 2 + 8 = 106,
  // too many; height 9 takes 90 - 1 + 8 = 97 and is chosen.
  for (int height = kOverlayLineHeight; height > kOverlayGlyph; --height)
    if (lines * height - (height - kOverlayGlyph) + 2 * kOverlayMargin <= rows) return height;
  return kOverlayGlyph;
}

std::vector<std::string> WrapOverlayLines(const std::vector<std::string>& lines, int columns,
                                          std::vector<int>* sources) {
  // With at least 4 columns and an indent of at most half, each pass has room for 2 characters or
  // more, so the loop below always ends.
  const std::size_t most = static_cast<std::size_t>(std::max(columns, 4));
  std::vector<std::string> out;
  if (sources) sources->clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() <= most) {
      out.push_back(line);
    } else {
      const std::size_t gap = line.find("  ");
      std::size_t indent = gap == std::string::npos ? 2 : line.find_first_not_of(' ', gap);
      if (indent == std::string::npos || indent > most / 2) indent = 2;
      std::string rest = line;
      std::string lead;
      while (lead.size() + rest.size() > most) {
        const std::size_t room = most - lead.size();
        // Searching from `room` itself accepts a space just past the last column: "one two three"
        // in 7 columns gives "one two", then "  three". A space with only blanks before it is
        // refused, as it would make an empty row.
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
    if (sources) sources->resize(out.size(), static_cast<int>(i));
  }
  return out;
}

Size DrawOverlayText(const std::vector<std::string>& given, int step, int columns,
                     std::vector<uint32_t>& pixels, std::vector<int>* sources, int line_height) {
  // Nothing is cut at the picture's right edge: long lines go on below.
  const std::vector<std::string> lines = WrapOverlayLines(given, columns, sources);
  if (lines.empty()) {
    pixels.clear();
    return {};
  }
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  const int w = (static_cast<int>(longest) * kOverlayGlyph + 2 * kOverlayMargin) * step;
  const int h = (static_cast<int>(lines.size()) * line_height - (line_height - kOverlayGlyph) +
                 2 * kOverlayMargin) *
                step;
  pixels.assign(static_cast<std::size_t>(w) * h, kOverlayBox);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::string& line = lines[l];
    const int top = (kOverlayMargin + static_cast<int>(l) * line_height) * step;
    for (std::size_t c = 0; c < line.size(); ++c) {
      // The cast keeps bytes from 0x80 up from becoming negative where char is signed.
      const Glyph& glyph = FontGlyph(static_cast<uint8_t>(line[c]));
      const int left = (kOverlayMargin + static_cast<int>(c) * kOverlayGlyph) * step;
      // Dividing by the step repeats each font bit as a step x step block, the top bit leftmost.
      for (int y = 0; y < kOverlayGlyph * step; ++y)
        for (int x = 0; x < kOverlayGlyph * step; ++x)
          if (glyph[y / step] & (0x80 >> (x / step)))
            pixels[static_cast<std::size_t>(top + y) * w + left + x] = kOverlayText;
    }
  }
  return {w, h};
}

}  // namespace tatitati
