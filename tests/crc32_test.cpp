#include "machine/crc32.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tatitati {
namespace {

// The CRC-32 one bit at a time, straight from the polynomial: independent of both tables and
// carry-less multiplication.
uint32_t BitwiseCrc32(const uint8_t* data, std::size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::vector<uint8_t> NoiseBytes(std::size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 0x12345678u;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

// The native CRC (libdeflate's, which takes different code paths by length and alignment) and
// the portable one the browser uses must give the trace the same values: every length around
// the widths of their inner loops, at every alignment, up to a whole screen and a segment.
TEST(Crc32, NativeAndPortableAgreeWithTheBitwiseDefinitionAtEveryLengthAndAlignment) {
  const std::vector<uint8_t> noise = NoiseBytes(65536 + 64);
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 300; ++n) sizes.push_back(n);
  for (std::size_t n : {511u, 512u, 513u, 768u, 1024u, 4095u, 4096u, 4097u, 64000u, 65536u})
    sizes.push_back(n);
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t size : sizes) {
      const uint8_t* data = noise.data() + start;
      const uint32_t expected = BitwiseCrc32(data, size);
      ASSERT_EQ(Crc32(data, size), expected) << "start " << start << ", " << size << " bytes";
      ASSERT_EQ(Crc32Portable(data, size), expected)
          << "start " << start << ", " << size << " bytes";
    }
  }
}

// Screens the intro shows: all one colour, where a CRC that skips runs or mixes lanes wrongly
// is easy to miss on noise.
TEST(Crc32, NativeAndPortableAgreeOnUniformScreens) {
  for (uint8_t colour : {uint8_t{0}, uint8_t{0x0F}, uint8_t{0xFF}}) {
    const std::vector<uint8_t> screen(64000, colour);
    const uint32_t expected = BitwiseCrc32(screen.data(), screen.size());
    EXPECT_EQ(Crc32(screen.data(), screen.size()), expected) << int{colour};
    EXPECT_EQ(Crc32Portable(screen.data(), screen.size()), expected) << int{colour};
  }
  EXPECT_EQ(Crc32Portable(nullptr, 0), 0u);
}

}  // namespace
}  // namespace tatitati
