/*
 * Converts between palette PNGs and IndexedPicture through libpng's simplified interface, without
 * changing the pixel indices. ReadIndexedPng opens a file, refuses what libpng would have to
 * convert, then copies out indices and colours. EncodeIndexedPng checks the picture, measures the
 * encoded size and encodes into memory. Both start from NewImage and report libpng's failures as
 * HostError.
 */
#include "host/indexed_png.h"

#include <png.h>

#include <cstring>
#include <string>

#include "host/host_error.h"

namespace tatitati {
namespace {

// libpng wants the structure zeroed and its version set before the first call, and rejects a
// version that does not match its own.
png_image NewImage() {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  return image;
}

}  // namespace

IndexedPicture ReadIndexedPng(const std::filesystem::path& path) {
  const std::string name = path.string();
  png_image image = NewImage();
  if (!png_image_begin_read_from_file(&image, name.c_str()))
    throw HostError(name + ": " + image.message);
  // Reading any other kind of PNG "as colour-mapped" would quantise it; only a palette file
  // keeps its indices.
  if ((image.format & PNG_FORMAT_FLAG_COLORMAP) == 0 || (image.format & PNG_FORMAT_FLAG_ALPHA)) {
    // The header read has left libpng's state attached to image, and throwing without this call
    // would leak it.
    png_image_free(&image);
    throw HostError(name + ": not an opaque indexed-colour PNG");
  }
  image.format = PNG_FORMAT_RGB_COLORMAP;
  IndexedPicture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  std::vector<uint8_t> colour_map(PNG_IMAGE_COLORMAP_SIZE(image));
  // A row stride of 0 means rows packed without gaps, which matches the size given to pixels.
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, colour_map.data()))
    throw HostError(name + ": " + image.message);
  picture.palette.resize(image.colormap_entries);
  for (std::size_t i = 0; i < picture.palette.size(); ++i)
    for (int c = 0; c < 3; ++c) picture.palette[i][c] = colour_map[3 * i + c];
  return picture;
}

std::vector<uint8_t> EncodeIndexedPng(const IndexedPicture& picture) {
  // Widened before multiplying, so a large picture does not overflow int. The sign checks come
  // first in the condition, so a negative size is refused before count is compared.
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
  if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() != count)
    throw HostError("indexed PNG: the pixels do not match the picture's size");
  if (picture.palette.empty() || picture.palette.size() > 256)
    throw HostError("indexed PNG: a palette has 1 to 256 entries");
  for (uint8_t index : picture.pixels)
    if (index >= picture.palette.size())
      throw HostError("indexed PNG: a pixel's index lies beyond the palette");

  std::vector<uint8_t> colour_map;
  for (const auto& entry : picture.palette)
    colour_map.insert(colour_map.end(), entry.begin(), entry.end());
  png_image image = NewImage();
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(picture.palette.size());
  png_alloc_size_t size = 0;
  // This first pass only measures: it puts the byte count in size and keeps no output.
  if (!png_image_write_get_memory_size(image, size, 0, picture.pixels.data(), 0, colour_map.data()))
    throw HostError(std::string("indexed PNG: ") + image.message);
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.pixels.data(), 0,
                                 colour_map.data()))
    throw HostError(std::string("indexed PNG: ") + image.message);
  // The second pass sets size to the bytes really written, so a surplus is cut off.
  bytes.resize(size);
  return bytes;
}

}  // namespace tatitati
