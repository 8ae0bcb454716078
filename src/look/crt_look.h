#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "run/colour.h"
#include "run/geometry.h"

namespace tatitati {

// A VGA monitor's look: mode 13h is double-scanned, so each of the 200 rows is drawn twice, as
// 400 beam lines with dark gaps between them, and the beam softens each pixel a little into its
// neighbours. The picture is mixed in linear light and converted back with the sRGB curve, so
// it keeps the sharp picture's mean brightness; nothing in it changes from frame to frame by
// itself.
//
// The formula, for an output pixel whose centre lies at u source columns and v beam lines
// (400 of them) from the picture's top left:
//   across:  L = sum over the three nearest columns j of w(j) * lin(colour j), where
//            w(j) is proportional to exp(-((j + 0.5 - u) / kBeamWidth)^2 / 2) and sums to 1;
//   down:    d = v - (floor(v) + 0.5) is the distance from the nearest line's centre, and
//            out = min(1, L * g(d, L) / G(L)), with g(d, L) = exp(-(d / s(L))^2 / 2),
//            s(L) = kLineWidth + kBloom * L (bright lines bloom wider) and G(L) the mean of
//            g over the line (-0.5 <= d < 0.5), so a line gives out what it takes in;
//   each of red, green and blue on its own, lin and out in linear light (0..1).
class CrtLook {
 public:
  static constexpr double kBeamWidth = 0.4;   // source columns
  static constexpr double kLineWidth = 0.16;  // beam lines, for black
  static constexpr double kBloom = 0.24;      // more, for full brightness

  // The smallest picture height it draws: 3 output rows per source row. Below it the picture
  // is left sharp.
  static constexpr int kMinHeight = 3 * 200;
  static bool Fits(int picture_height) { return picture_height >= kMinHeight; }

  // Draws a picture of w x h pixels (h >= kMinHeight).
  CrtLook(int w, int h);

  // Writes the frame's picture into `out` (w x h pixels of `layout`, rows `stride` pixels
  // apart): kXrgb or kRgbaBytes. With `source_rows`, only the output rows of the source rows
  // it marks (200 of them); the others are left as they are. Allocates nothing.
  void Draw(const uint8_t* indices, const uint8_t* palette6, uint32_t* out, int stride,
            PixelLayout layout = kXrgb, const bool* source_rows = nullptr);

  // The source row that output row y (0 <= y < h) shows: every output row shows one, and they
  // go down in order.
  int source_row(int y) const { return row_[y]; }

  int width() const { return w_; }
  int height() const { return h_; }

 private:
  int w_, h_;
  // Across: each output column's first source column and its weights (of 1 << 14) as 16-bit
  // pairs for a multiply-add: {w0, w1} beside each component of columns first and first + 1,
  // {w2, 0} beside those of first + 2 and first + 3.
  std::vector<int> first_;
  std::vector<std::array<int16_t, 8>> near_weights_;
  std::vector<std::array<int16_t, 8>> far_weights_;
  // Down: each output row's source row and position across its beam line.
  std::vector<int> row_;
  std::vector<int> phase_;
  // The source row being drawn, mixed across in linear light: red, green, blue and a zero for
  // each output column.
  std::vector<std::array<uint16_t, 4>> across_;
  // The palette in linear light: red, green, blue and a zero for each index.
  std::array<std::array<uint16_t, 4>, 256> linear_{};
};

}  // namespace tatitati
