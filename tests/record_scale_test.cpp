#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/record/scale.h"

namespace tatitati {
namespace {

// A 4:2:0 frame with its planes, grey where nothing was drawn.
struct YuvFrame {
  explicit YuvFrame(const Placement& p)
      : strides{p.width + 16, p.width / 2 + 8, p.width / 2 + 8},
        y(static_cast<std::size_t>(strides[0]) * p.height, 77),
        cb(static_cast<std::size_t>(strides[1]) * (p.height / 2), 77),
        cr(static_cast<std::size_t>(strides[2]) * (p.height / 2), 77) {}
  int strides[3];
  std::vector<uint8_t> y, cb, cr;
  uint8_t* planes[3] = {y.data(), cb.data(), cr.data()};
  bool operator==(const YuvFrame& o) const { return y == o.y && cb == o.cb && cr == o.cr; }
};

struct Picture {
  std::array<uint8_t, kScreenBytes> indices{};
  std::array<uint8_t, kPaletteBytes> palette{};
  std::vector<uint32_t> xrgb;  // drawn instead of the indices when not empty
};

uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// The pictures a run shows one after the other: some rows changed, colours changed (used
// and unused ones), an RGB picture between those of indices, and one the same as before.
std::vector<Picture> Sequence() {
  uint32_t seed = 12345;
  std::vector<Picture> pictures(1);
  Picture& first = pictures[0];
  for (uint8_t& i : first.indices) i = static_cast<uint8_t>(Next(seed) % 200);
  for (uint8_t& c : first.palette) c = static_cast<uint8_t>(Next(seed) % 64);
  const auto then = [&](auto change) {
    pictures.push_back(pictures.back());
    pictures.back().xrgb.clear();
    change(pictures.back());
  };
  then([&](Picture& p) {  // a band of rows and a single pixel
    for (int i = 40 * kScreenWidth; i < 47 * kScreenWidth; ++i)
      p.indices[i] = static_cast<uint8_t>(Next(seed) % 200);
    p.indices[150 * kScreenWidth + 319] ^= 1;
  });
  then([](Picture&) {});                                         // the same again
  then([](Picture& p) { p.palette[3 * 250] ^= 7; });             // an unused colour
  then([](Picture& p) { p.palette[3 * p.indices[999]] ^= 9; });  // a used one
  then([&](Picture& p) {  // RGB: the indices' colours but one row
    p.xrgb.resize(kScreenBytes);
    for (int i = 0; i < kScreenBytes; ++i) {
      const uint8_t* c = &p.palette[3 * p.indices[i]];
      p.xrgb[i] = uint32_t{c[0]} << 18 | uint32_t{c[1]} << 10 | uint32_t{c[2]} << 2;
    }
    for (int x = 0; x < kScreenWidth; ++x) p.xrgb[199 * kScreenWidth + x] = Next(seed);
  });
  then([&](Picture& p) { p.indices[0] ^= 3; });  // back to indices
  then([&](Picture& p) {                         // every row
    for (int r = 0; r < kScreenHeight; ++r) p.indices[r * kScreenWidth + r] ^= 1;
  });
  return pictures;
}

// Drawing only what changed since the last picture gives, picture by picture, what drawing
// each whole into a fresh frame gives, at sizes that scale up and down by whole and uneven
// steps; a frame that does not hold the last picture is drawn whole.
TEST(SharpYuvScaler, DrawingTheChangesEqualsDrawingWhole) {
  const std::vector<Picture> pictures = Sequence();
  for (const Size size : {Size{960, 720}, Size{1000, 500}, Size{640, 400}, Size{200, 150}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    const Placement place = PlacePicture(size, Aspect::Vga, true, 2);
    SharpYuvScaler kept(place);
    YuvFrame frame(place), other(place);
    for (std::size_t k = 0; k < pictures.size(); ++k) {
      SCOPED_TRACE(k);
      const Picture& p = pictures[k];
      const uint32_t* xrgb = p.xrgb.empty() ? nullptr : p.xrgb.data();
      // Picture 5 goes to another frame, and the next back to the first one.
      YuvFrame& into = k == 5 ? other : frame;
      kept.Scale(p.indices.data(), p.palette.data(), into.planes, into.strides, xrgb,
                 k > 0 && k != 5 && k != 6);
      SharpYuvScaler fresh(place);
      YuvFrame whole(place);
      fresh.Scale(p.indices.data(), p.palette.data(), whole.planes, whole.strides, xrgb);
      EXPECT_TRUE(into == whole);
    }
  }
}

}  // namespace
}  // namespace tatitati
