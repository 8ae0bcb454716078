/*
 * Encodes pictures as PNG with libpng and offers that as a FrameWriter for recordings.
 * PngWriter::Add turns a recorded frame into a PngPicture, EncodePng has libpng append the encoded
 * bytes to a vector, and these go to an OutputFile. FrameFileName decides the mode: a target with
 * a number conversion gets a file per frame, another gets one file and is done after the first
 * frame. The files stay in files_ until Commit commits them together.
 */
#include "host/record_png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "host/host_error.h"
#include "host/output_file.h"
#include "host/record_colours.h"

namespace tatitati {
namespace {

// Called by libpng for each piece of output; the io pointer is the vector that Encode hands to
// png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// Must exist although it does nothing: given a null flush function, libpng falls back to its own,
// which expects a FILE.
void NoFlush(png_structp) {}

// libpng reports errors by longjmp, so nothing here has a destructor to skip.
bool Encode(const PngPicture& picture, const png_bytep* rows, std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 when first called and nonzero when a libpng error jumps back here, so this
  // branch serves both failures. `info` is set before setjmp and not changed after it, which keeps
  // its value defined after the jump.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  const bool indexed = !picture.palette.empty();
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    // Room for the 256 colours an 8-bit index can name; a palette must not hold more than 768
    // bytes.
    png_color colours[256];
    const int count = static_cast<int>(picture.palette.size() / 3);
    for (int i = 0; i < count; ++i)
      colours[i] = {picture.palette[3 * i], picture.palette[3 * i + 1], picture.palette[3 * i + 2]};
    png_set_PLTE(png, info, colours, count);
    // Filters store differences between neighbouring bytes, which mean little for palette indices,
    // so the rows go unfiltered to the compressor.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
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

class PngWriter final : public FrameWriter {
 public:
  PngWriter(const Placement& place, const std::string& target, bool overwrite)
      : place_(place), scaler_(place), target_(target), overwrite_(overwrite) {
    // Frame 0 is just a probe for a number in the name. A malformed pattern throws here, before
    // the run starts.
    if (FrameFileName(target, 0)) {
      sequence_ = true;
    } else {
      files_.emplace_back(target, overwrite);  // refused or failing now, not after the run
    }
  }

  void Add(const RecordedFrame& frame) override {
    if (Done()) return;
    const std::vector<uint8_t> bytes = EncodePng(Picture(frame));
    if (sequence_) {
      OutputFile& file = files_.emplace_back(*FrameFileName(target_, frame.index), overwrite_);
      file.Write(bytes.data(), bytes.size());
      file.Close();
    } else {
      files_.back().Write(bytes.data(), bytes.size());
      files_.back().Close();
      done_ = true;
    }
  }
  bool Done() const override { return done_; }
  // A PNG has no duration, so the length is of no use here.
  void Finish(Ticks) override {}
  void Commit() override {
    for (OutputFile& file : files_) file.Commit();
  }

 private:
  PngPicture Picture(const RecordedFrame& frame) const {
    PngPicture picture;
    picture.width = place_.width;
    picture.height = place_.height;
    // At the native size the indices are copied unscaled and the pixel shape goes into the file.
    // The scaled path below leaves the shape at its default of 1 : 1.
    if (place_.width == kScreenWidth && place_.height == kScreenHeight) {
      picture.pixels.assign(frame.indices, frame.indices + kScreenBytes);
      const auto wide = WidePalette(frame.palette);
      picture.palette.assign(wide.begin(), wide.end());
      picture.pixel_width = place_.sar_num;
      picture.pixel_height = place_.sar_den;
      return picture;
    }
    std::vector<uint32_t> packed(static_cast<std::size_t>(place_.width) * place_.height, 0);
    scaler_.ScalePixels(frame.indices, PackedPalette(frame.palette), packed.data(), place_.width);
    picture.pixels.resize(packed.size() * 3);
    for (std::size_t i = 0; i < packed.size(); ++i) {
      picture.pixels[3 * i] = static_cast<uint8_t>(packed[i] >> 16);
      picture.pixels[3 * i + 1] = static_cast<uint8_t>(packed[i] >> 8);
      picture.pixels[3 * i + 2] = static_cast<uint8_t>(packed[i]);
    }
    return picture;
  }

  Placement place_;
  NearestScaler scaler_;
  std::string target_;
  bool overwrite_;
  bool sequence_ = false;
  bool done_ = false;
  std::vector<OutputFile> files_;
};

}  // namespace

std::vector<uint8_t> EncodePng(const PngPicture& picture) {
  const std::size_t row_bytes =
      static_cast<std::size_t>(picture.width) * (picture.palette.empty() ? 3 : 1);
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
  // libpng wants non-const row pointers, but writing does not change the rows.
  for (int y = 0; y < picture.height; ++y)
    rows[y] = const_cast<png_bytep>(picture.pixels.data() + y * row_bytes);
  std::vector<uint8_t> out;
  if (!Encode(picture, rows.data(), &out)) throw HostError("PNG: cannot encode the picture");
  return out;
}

std::optional<std::string> FrameFileName(const std::string& pattern, int64_t n) {
  std::string name;
  bool found = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      name += pattern[i];
      continue;
    }
    std::size_t j = i + 1;
    if (j < pattern.size() && pattern[j] == '%') {
      name += '%';
      i = j;
      continue;
    }
    int width = 0;
    const bool zeros = j < pattern.size() && pattern[j] == '0';
    // A leading 0 is read as part of the width too, where it adds nothing: 05 gives 5. Stopping
    // once the width reaches 100 prevents overflow; 1234 stops at 123 with the 4 unread, and the
    // check below rejects it.
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width < 100)
      width = width * 10 + (pattern[j++] - '0');
    if (j >= pattern.size() || pattern[j] != 'd' || found || width > 18)
      throw HostError(
          "--record: a numbered PNG name has one %d (or %05d and the like) and no "
          "other %; write %% for a % sign");
    found = true;
    std::string digits = std::to_string(n);
    if (static_cast<int>(digits.size()) < width)
      digits.insert(0, static_cast<std::size_t>(width) - digits.size(), zeros ? '0' : ' ');
    name += digits;
    i = j;
  }
  if (!found) return std::nullopt;
  return name;
}

std::unique_ptr<FrameWriter> MakePngWriter(const Placement& place, const std::string& target,
                                           bool overwrite) {
  return std::make_unique<PngWriter>(place, target, overwrite);
}

}  // namespace tatitati
