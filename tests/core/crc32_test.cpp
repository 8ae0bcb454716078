#include "machine/crc32.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(TATITATI_HAVE_ISAL)
#include <isa-l/crc.h>
#endif
#if defined(TATITATI_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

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

// Every CRC-32 a build may give the trace: the program's own (ISA-L's where the build has it,
// else libdeflate's), the portable tables the browser uses, and each library on its own, so
// that a build with either library (or neither) writes the same trace.
struct Implementation {
  const char* name;
  uint32_t (*crc)(const uint8_t*, std::size_t);
};
const std::vector<Implementation>& Implementations() {
  static const std::vector<Implementation> all = {
    {"Crc32", Crc32},
    {"Crc32Portable", Crc32Portable},
#if defined(TATITATI_HAVE_ISAL)
    {"ISA-L", [](const uint8_t* d, std::size_t n) { return crc32_gzip_refl(0, d, n); }},
#endif
#if defined(TATITATI_HAVE_LIBDEFLATE)
    {"libdeflate", [](const uint8_t* d, std::size_t n) { return libdeflate_crc32(0, d, n); }},
#endif
  };
  return all;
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

// The libraries take different code paths by length and alignment, and the portable tables
// work eight bytes at a time: every length around the widths of their inner loops, at every
// alignment, up to a whole screen and a segment, must give the definition's value.
TEST(Crc32, EveryImplementationAgreesWithTheBitwiseDefinitionAtEveryLengthAndAlignment) {
  const std::vector<uint8_t> noise = NoiseBytes(65536 + 64);
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 300; ++n) sizes.push_back(n);
  for (std::size_t n : {511u, 512u, 513u, 768u, 1024u, 4095u, 4096u, 4097u, 64000u, 65536u})
    sizes.push_back(n);
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t size : sizes) {
      const uint8_t* data = noise.data() + start;
      const uint32_t expected = BitwiseCrc32(data, size);
      for (const Implementation& i : Implementations())
        ASSERT_EQ(i.crc(data, size), expected)
            << i.name << ", start " << start << ", " << size << " bytes";
    }
  }
}

// Screens the intro shows: all one colour, where a CRC that skips runs or mixes lanes wrongly
// is easy to miss on noise.
TEST(Crc32, EveryImplementationAgreesOnUniformScreens) {
  for (const Implementation& i : Implementations()) {
    for (uint8_t colour : {uint8_t{0}, uint8_t{0x0F}, uint8_t{0xFF}}) {
      const std::vector<uint8_t> screen(64000, colour);
      EXPECT_EQ(i.crc(screen.data(), screen.size()), BitwiseCrc32(screen.data(), screen.size()))
          << i.name << ", colour " << int{colour};
    }
    EXPECT_EQ(i.crc(nullptr, 0), 0u) << i.name;
  }
}

}  // namespace
}  // namespace tatitati
