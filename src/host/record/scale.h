#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/display.h"
#include "run/geometry.h"

namespace tatitati {

// Where the 320 x 200 picture goes in the frames of a recording.
struct Placement {
  int width = kScreenWidth;  // the recorded frame
  int height = kScreenHeight;
  int x = 0;  // the picture inside it; the rest is black
  int y = 0;
  int w = kScreenWidth;
  int h = kScreenHeight;
  int sar_num = 1;  // the shape of one recorded pixel, width : height
  int sar_den = 1;
};

// Frames of `size` showing the picture in the shape of `aspect`. At the native 320 x 200 the
// picture is stored as it is and the pixel shape says how to show it (5 : 6 for a VGA
// monitor); any other size has square pixels and the picture as large as fits, centred, with
// black bars (or, without `bars`, a frame just the size of the picture). Every position and
// size is a multiple of `align` (2 where the colour is stored at half resolution).
Placement PlacePicture(Size size, Aspect aspect, bool bars, int align);

// Nearest-neighbour scaling of the picture's palette indices: sharp, and every pixel keeps an
// exact colour of the frame.
class NearestScaler {
 public:
  explicit NearestScaler(const Placement& place);

  // The picture's rows, scaled into a frame whose rows start `stride` elements apart.
  void ScaleIndices(const uint8_t* indices, uint8_t* out, int stride) const;
  void ScalePixels(const uint8_t* indices, const std::array<uint32_t, 256>& colours, uint32_t* out,
                   int stride) const;
  // The same for a picture of 320 x 200 pixels of any colours.
  void ScaleXrgb(const uint32_t* xrgb, uint32_t* out, int stride) const;

 private:
  Placement place_;
  std::vector<int> source_x_;
  std::vector<int> source_y_;
  std::vector<uint8_t> row_;
};

// Sharp scaling to 4:2:0 Y'CbCr (BT.601, limited range): every output pixel takes the source
// pixels its area covers, so the picture stays as sharp as nearest-neighbour but without its
// uneven rows and columns (only pixels on a boundary blend their two neighbours). The colour
// planes are the same scaling to half the size, which is the average of each 2 x 2 block.
//
// The scaler keeps what it drew last: where the planes still hold that picture, only the rows
// made from source rows that changed are drawn again (most rows of the intro's frames stay as
// they were), and the result is the same as drawing it whole. Allocates nothing once made.
class SharpYuvScaler {
 public:
  explicit SharpYuvScaler(const Placement& place);

  // Writes the picture into the planes of a frame (the bars are not touched): the indices'
  // colours, or with `xrgb` those 320 x 200 pixels (the same conversion of each colour). With
  // `planes_hold_last`, the planes are those of this scaler's last call and unchanged since.
  void Scale(const uint8_t* indices, const uint8_t* palette6, uint8_t* const planes[3],
             const int strides[3], const uint32_t* xrgb = nullptr, bool planes_hold_last = false);

 private:
  // For each output coordinate: the source pixel it starts in, the next one, and how much of
  // the first it takes (out of 256).
  struct Taps {
    std::vector<int> first;
    std::vector<int> second;
    std::vector<uint16_t> weight;
    std::vector<int> blended;  // the coordinates whose weight is not whole
  };
  // One of Y', Cb, Cr: the picture's samples at 320 x 200, its source rows scaled across, and
  // which source rows changed in this call.
  struct Plane {
    Taps across, down;
    std::vector<uint8_t> source;
    std::vector<uint8_t> rows;
    std::array<bool, kScreenHeight> changed{};
  };
  static Taps MakeTaps(int source, int out);
  void FindChanges(const uint8_t* indices, const uint32_t* xrgb, bool by_indices, bool whole);
  static void ScalePlane(Plane& plane, bool whole, uint8_t* out, int stride);

  Placement place_;
  std::array<Plane, 3> planes_;
  std::array<uint8_t, kScreenBytes> indices_{};  // the last picture's, when it had no xrgb
  bool drawn_ = false;                           // planes_ and indices_ hold a picture
  bool last_xrgb_ = false;                       // the last picture was xrgb
  std::array<uint8_t, 256> y_{};                 // the palette in Y'CbCr
  std::array<uint8_t, 256> cb_{};
  std::array<uint8_t, 256> cr_{};
};

// XRGB pixels (w x h, rows `stride` pixels apart; w and h even) to 4:2:0 Y'CbCr in BT.601
// limited range, as SharpYuvScaler converts its palettes: each colour sample from the mean of
// its 2 x 2 block. `planes` point at the picture's top left. Allocates nothing.
void XrgbToYuv420(const uint32_t* xrgb, int w, int h, int stride, uint8_t* const planes[3],
                  const int strides[3]);

}  // namespace tatitati
