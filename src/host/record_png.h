#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/record_scale.h"
#include "host/record_writer.h"

namespace tatitati {

// A picture for a PNG file: palette indices with their colours, or 8-bit RGB.
struct PngPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;   // one index, or red, green and blue, per pixel, row by row
  std::vector<uint8_t> palette;  // 8-bit red, green, blue triples; empty for RGB
  int pixel_width = 1;           // the shape of a pixel (pHYs), when not square
  int pixel_height = 1;
};

std::vector<uint8_t> EncodePng(const PngPicture& picture);

// A name with one %d (or %0Nd) in it: the name of frame `n`. nullopt for a name without one;
// throws HostError for a name with more than one, or another % conversion.
std::optional<std::string> FrameFileName(const std::string& pattern, int64_t n);

// PNG files: with a pattern (see FrameFileName), every recorded frame as its own file,
// numbered from 0; else one file, the first frame. At the native 320 x 200 a picture keeps
// the frame's palette and says that a pixel is 1.2 times as tall as wide (5 : 6); scaled, it is
// RGB.
std::unique_ptr<FrameWriter> MakePngWriter(const Placement& place, const std::string& target,
                                           bool overwrite);

}  // namespace tatitati
