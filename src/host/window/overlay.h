#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/geometry.h"

namespace tatitati {

// The window's text over the picture (the status lines, the help, notices, the inspector's
// panel) as pixels: lines in the machine's 8 x 8 font, scaled by a whole step, white on a dimmed
// box. Text in, ARGB pixels out; the window only puts them on screen.

// 8 x 8 glyphs on lines 10 pixels apart, in a box with a margin of 4, placed 4 pixels in from
// the picture's corner (all before the whole-step scaling).
inline constexpr int kOverlayGlyph = 8;
inline constexpr int kOverlayLineHeight = 10;
inline constexpr int kOverlayMargin = 4;
inline constexpr int kOverlayInset = 4;
inline constexpr uint32_t kOverlayText = 0xFFFFFFFF;
inline constexpr uint32_t kOverlayBox = 0xB0000000;  // black, about two thirds opaque

// The whole step for a picture `picture_width` pixels wide: one overlay pixel per window pixel
// up to a picture 640 wide, then 2, 3, ...
int OverlayStep(int picture_width);
// The characters a line has room for in the box, inset in a picture that wide, at that step.
int OverlayColumns(int picture_width, int step);

// The line height (kOverlayLineHeight, or less down to the glyph's 8 rows) at which `lines` lines
// of text fit a box `rows` high (at step 1), the tallest that does; the glyph's height when none
// does.
int OverlayLineHeight(int lines, int rows);

// The overlay's lines in at most `columns` characters each: a longer line breaks at its last
// space that fits (or at `columns` where none does), and goes on indented as its second
// column starts (after its first run of two spaces), or by two. With `sources`, for each line
// out the index of the line in `lines` it is part of.
std::vector<std::string> WrapOverlayLines(const std::vector<std::string>& lines, int columns,
                                          std::vector<int>* sources = nullptr);

// The box of `lines`, wrapped at `columns`, at the whole `step`: its size, and its pixels row by
// row (ARGB, alpha in the top byte) into `pixels`. No lines: an empty box, size 0 x 0. With
// `sources`, the index in `lines` of each row of text (WrapOverlayLines).
// `line_height` sets the lines apart (OverlayLineHeight).
Size DrawOverlayText(const std::vector<std::string>& lines, int step, int columns,
                     std::vector<uint32_t>& pixels, std::vector<int>* sources = nullptr,
                     int line_height = kOverlayLineHeight);

}  // namespace tatitati
