#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace tatitati {

// A picture of palette indices and its colour table, as an indexed PNG holds them.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;                  // width x height indices, row after row
  std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue, 8 bits each
  int pixel_width = 1;                          // the shape of a pixel (pHYs), when not square
  int pixel_height = 1;
};

// A picture of 8-bit red, green and blue, as an RGB PNG holds it.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height x 3 bytes (red, green, blue), row after row
  int pixel_width = 1;          // the shape of a pixel (pHYs), when not square
  int pixel_height = 1;
};

// A picture that cannot be read or encoded; the message names the file or the fault.
struct PngError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads an indexed (colour type 3) PNG without altering its indices or its palette. Throws
// PngError, naming the file, if it cannot be read or is not an opaque indexed picture.
IndexedPicture ReadIndexedPng(const std::filesystem::path& path);

// Encodes an indexed PNG; the same picture always gives the same bytes. Throws PngError if the
// picture is malformed (pixel count, palette of 1..256 entries, an index beyond the palette).
std::vector<uint8_t> EncodeIndexedPng(const IndexedPicture& picture);

// Encodes an RGB (colour type 2) PNG; the same picture always gives the same bytes. Throws
// PngError if the pixels do not match the picture's size.
std::vector<uint8_t> EncodeRgbPng(const RgbPicture& picture);

}  // namespace tatitati
