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

// What a picture's rows are, for the one writer.
struct Layout {
  int width, height;
  int colour_type;           // PNG_COLOR_TYPE_PALETTE or PNG_COLOR_TYPE_RGB
  const png_color* colours;  // the palette, or nullptr
  int colour_count;
  int filter;                     // PNG_FILTER_NONE, or PNG_ALL_FILTERS for levels
  int pixel_width, pixel_height;  // the shape of a pixel
};

// libpng reports errors by longjmp, so nothing here has a destructor to skip.
bool Encode(const Layout& picture, const png_bytep* rows, std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, picture.colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (picture.colours) png_set_PLTE(png, info, picture.colours, picture.colour_count);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, picture.filter);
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

// The start of each row of `height` rows `row_bytes` apart.
std::vector<png_bytep> Rows(const uint8_t* pixels, int height, std::size_t row_bytes) {
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * row_bytes);
  return rows;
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

  png_color colours[256];
  const int colour_count = static_cast<int>(picture.palette.size());
  for (int i = 0; i < colour_count; ++i)
    colours[i] = {picture.palette[i][0], picture.palette[i][1], picture.palette[i][2]};
  // Indices do not predict each other as levels do: unfiltered rows pack best.
  const Layout layout{picture.width, picture.height,  PNG_COLOR_TYPE_PALETTE, colours,
                      colour_count,  PNG_FILTER_NONE, picture.pixel_width,    picture.pixel_height};
  const auto rows = Rows(picture.pixels.data(), picture.height, picture.width);
  std::vector<uint8_t> out;
  if (!Encode(layout, rows.data(), &out)) throw PngError("indexed PNG: cannot encode the picture");
  return out;
}

std::vector<uint8_t> EncodeRgbPng(const RgbPicture& picture) {
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
  if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() != 3 * count)
    throw PngError("RGB PNG: the pixels do not match the picture's size");
  // Levels that change smoothly: each row filtered the way that packs it best.
  const Layout layout{picture.width,   picture.height,      PNG_COLOR_TYPE_RGB,  nullptr, 0,
                      PNG_ALL_FILTERS, picture.pixel_width, picture.pixel_height};
  const auto rows = Rows(picture.pixels.data(), picture.height, 3 * std::size_t(picture.width));
  std::vector<uint8_t> out;
  if (!Encode(layout, rows.data(), &out)) throw PngError("RGB PNG: cannot encode the picture");
  return out;
}

}  // namespace tatitati
