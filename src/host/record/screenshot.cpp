/*
 * Turns a frame into a still picture in one of three ways and files it as a PNG under a numbered
 * name that is still free. SaveScreenshot encodes the picture in memory before it looks for a
 * name, so losing a name to another program costs another write, not another rendering. The plain
 * path enlarges palette indices in whole blocks; the crt and given-pixel paths render 32-bit
 * pixels into a scratch buffer, then unpack them to RGB bytes at the size of a Placement.
 */
#include "host/record/screenshot.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "host/common/host_error.h"
#include "host/output/output_file.h"
#include "host/output/same_file.h"
#include "look/crt_look.h"
#include "png/png.h"
#include "run/colour.h"

namespace tatitati {
namespace {

constexpr int kBlockWidth = 5;
constexpr int kMostShots = 1'000'000;

// lstat does not follow links, so a symbolic link counts as taken even when its target is gone. A
// failed lookup, as in a missing folder, reads as free and leaves the error to the writing.
bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

IndexedPicture ScreenshotPicture(const Frame& frame, Aspect aspect) {
  const int block_height = aspect == Aspect::Vga ? 6 : 5;
  IndexedPicture picture;
  picture.width = kScreenWidth * kBlockWidth;
  picture.height = kScreenHeight * block_height;
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  uint8_t* out = picture.pixels.data();
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t* row = frame.indices + y * kScreenWidth;
    // Each source row is widened once; `out` then stands one output row below `first`, and the
    // whole row is copied 5 more times for blocks 6 tall, or 4 for blocks 5 tall.
    uint8_t* first = out;
    for (int x = 0; x < kScreenWidth; ++x, out += kBlockWidth)
      std::memset(out, row[x], kBlockWidth);
    for (int copy = 1; copy < block_height; ++copy, out += picture.width)
      std::memcpy(out, first, picture.width);
  }
  picture.palette.resize(256);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) picture.palette[i][c] = WidenComponent(frame.palette[3 * i + c]);
  return picture;
}

// The block height must follow the same rule as in ScreenshotPicture, or indexed and RGB
// screenshots would differ in size.
Placement ScreenshotPlacement(Aspect aspect) {
  const int block_height = aspect == Aspect::Vga ? 6 : 5;
  Placement place;
  place.width = place.w = kScreenWidth * kBlockWidth;
  place.height = place.h = kScreenHeight * block_height;
  return place;
}

void CrtPicture(const uint8_t* indices, const uint8_t* palette6, const Placement& place,
                CrtLook& look, std::vector<uint32_t>& scratch, RgbPicture& picture) {
  // Holds the picture alone, without bars, so its rows are place.w long and not place.width.
  scratch.resize(static_cast<std::size_t>(place.w) * place.h);
  look.Draw(indices, palette6, scratch.data(), place.w, kXrgb);
  picture.width = place.width;
  picture.height = place.height;
  picture.pixel_width = picture.pixel_height = 1;
  // Zeroing every byte makes the bars black and clears what a reused `picture` held at another
  // placement.
  picture.pixels.assign(static_cast<std::size_t>(place.width) * place.height * 3, 0);
  for (int y = 0; y < place.h; ++y) {
    const uint32_t* from = scratch.data() + static_cast<std::size_t>(y) * place.w;
    // The offset steps over the bars: with width 1920, x 160 and y 0, row 1 starts at byte (1 *
    // 1920 + 160) * 3 = 6240.
    uint8_t* to =
        picture.pixels.data() + (static_cast<std::size_t>(place.y + y) * place.width + place.x) * 3;
    for (int x = 0; x < place.w; ++x, to += 3) {
      to[0] = static_cast<uint8_t>(from[x] >> 16);
      to[1] = static_cast<uint8_t>(from[x] >> 8);
      to[2] = static_cast<uint8_t>(from[x]);
    }
  }
}

void XrgbPicture(const uint32_t* pixels, const Placement& place, const NearestScaler& scaler,
                 std::vector<uint32_t>& scratch, RgbPicture& picture) {
  // Here the scratch is the whole frame, bars included, so what the scaler leaves untouched stays
  // black.
  scratch.assign(static_cast<std::size_t>(place.width) * place.height, 0);
  scaler.ScaleXrgb(pixels, scratch.data(), place.width);
  picture.width = place.width;
  picture.height = place.height;
  picture.pixel_width = place.sar_num;
  picture.pixel_height = place.sar_den;
  picture.pixels.resize(scratch.size() * 3);
  for (std::size_t i = 0; i < scratch.size(); ++i) {
    picture.pixels[3 * i] = static_cast<uint8_t>(scratch[i] >> 16);
    picture.pixels[3 * i + 1] = static_cast<uint8_t>(scratch[i] >> 8);
    picture.pixels[3 * i + 2] = static_cast<uint8_t>(scratch[i]);
  }
}

RgbPicture CrtScreenshotPicture(const Frame& frame, Aspect aspect) {
  const Placement place = ScreenshotPlacement(aspect);
  CrtLook look(place.w, place.h);
  std::vector<uint32_t> scratch;
  RgbPicture picture;
  CrtPicture(frame.indices, frame.palette, place, look, scratch, picture);
  return picture;
}

// Given `pixels` win over `crt_look`, which is then ignored.
std::string SaveScreenshot(const Frame& frame, Aspect aspect, const std::string& folder,
                           bool crt_look, const uint32_t* pixels,
                           const std::vector<std::string>& outputs) {
  std::vector<uint8_t> png;
  if (pixels) {
    const Placement place = ScreenshotPlacement(aspect);
    std::vector<uint32_t> scratch;
    RgbPicture picture;
    XrgbPicture(pixels, place, NearestScaler(place), scratch, picture);
    png = EncodeRgbPng(picture);
  } else {
    png = crt_look ? EncodeRgbPng(CrtScreenshotPicture(frame, aspect))
                   : EncodeIndexedPng(ScreenshotPicture(frame, aspect));
  }
  for (int n = 1; n <= kMostShots; ++n) {
    // Four digits are the least, not the limit: 7 gives 0007 and 10000 keeps its five.
    const std::string name = fmt::format("tatitati-{:04d}.png", n);
    std::string path =
        folder.empty() || folder == "." ? name : (std::filesystem::path(folder) / name).string();
    // An output not made yet is invisible to Exists, hence the comparison with each one; empty
    // names are skipped.
    if (Exists(path) || std::any_of(outputs.begin(), outputs.end(), [&](const std::string& output) {
          return !output.empty() && SameFile(path, output);
        }))
      continue;
    try {
      OutputFile out(path, false);
      out.Write(png.data(), png.size());
      out.Commit();
      return path;
    } catch (const HostError&) {
      // Another program took the name meanwhile: the next one.
      if (Exists(path)) continue;
      // The name is still free, so the failure was no collision and other names would not help:
      // the caller gets the error.
      throw;
    }
  }
  throw HostError(fmt::format("cannot save a screenshot in {}: every name is taken", folder));
}

}  // namespace tatitati
