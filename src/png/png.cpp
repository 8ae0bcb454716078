#include "png/png.h"

#include <png.h>

#include <cstring>
#include <string>

namespace tatitati {
namespace {

png_image NewImage() {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  return image;
}

void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

void NoFlush(png_structp) {}

// libpng reports errors by longjmp, so nothing here has a destructor to skip.
bool Encode(const IndexedPicture& picture, const png_bytep* rows, std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  const int count = static_cast<int>(picture.palette.size());
  for (int i = 0; i < count; ++i)
    colours[i] = {picture.palette[i][0], picture.palette[i][1], picture.palette[i][2]};
  png_set_PLTE(png, info, colours, count);
  // Indices do not predict each other as levels do: unfiltered rows pack best.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  if (picture.pixel_width != picture.pixel_height) {
    // Pixels per unit of length across and down: 6 across and 5 down make a pixel 5 : 6.
    png_set_pHYs(png, info, static_cast<png_uint_32>(picture.pixel_height),
                 static_cast<png_uint_32>(picture.pixel_width), PNG_RESOLUTION_UNKNOWN);
  }
  png_set_rows(png, info, const_cast<png_bytepp>(rows));
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

IndexedPicture ReadIndexedPng(const std::filesystem::path& path) {
  const std::string name = path.string();
  png_image image = NewImage();
  if (!png_image_begin_read_from_file(&image, name.c_str()))
    throw PngError(name + ": " + image.message);
  // Reading any other kind of PNG "as colour-mapped" would quantise it; only a palette file
  // keeps its indices.
  if ((image.format & PNG_FORMAT_FLAG_COLORMAP) == 0 || (image.format & PNG_FORMAT_FLAG_ALPHA)) {
    png_image_free(&image);
    throw PngError(name + ": not an opaque indexed-colour PNG");
  }
  image.format = PNG_FORMAT_RGB_COLORMAP;
  IndexedPicture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  std::vector<uint8_t> colour_map(PNG_IMAGE_COLORMAP_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, colour_map.data()))
    throw PngError(name + ": " + image.message);
  picture.palette.resize(image.colormap_entries);
  for (std::size_t i = 0; i < picture.palette.size(); ++i)
    for (int c = 0; c < 3; ++c) picture.palette[i][c] = colour_map[3 * i + c];
  return picture;
}

std::vector<uint8_t> EncodeIndexedPng(const IndexedPicture& picture) {
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
  if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() != count)
    throw PngError("indexed PNG: the pixels do not match the picture's size");
  if (picture.palette.empty() || picture.palette.size() > 256)
    throw PngError("indexed PNG: a palette has 1 to 256 entries");
  if (picture.palette.size() < 256)
    for (uint8_t index : picture.pixels)
      if (index >= picture.palette.size())
        throw PngError("indexed PNG: a pixel's index lies beyond the palette");

  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y)
    rows[y] =
        const_cast<png_bytep>(picture.pixels.data() + static_cast<std::size_t>(y) * picture.width);
  std::vector<uint8_t> out;
  if (!Encode(picture, rows.data(), &out)) throw PngError("indexed PNG: cannot encode the picture");
  return out;
}

}  // namespace tatitati
