#include "machine/crc32.h"

#include <array>

#if defined(TATITATI_HAVE_ISAL) && !defined(__EMSCRIPTEN__)
#include <isa-l/crc.h>
#elif defined(TATITATI_HAVE_LIBDEFLATE) && !defined(__EMSCRIPTEN__)
#include <libdeflate.h>
#endif

namespace tatitati {
namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

// Slicing by eight: eight table look-ups per eight bytes.
uint32_t Crc32Portable(const uint8_t* data, std::size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (; size >= 8; data += 8, size -= 8) {
    uint32_t lo = crc ^ (uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                         uint32_t{data[3]} << 24);
    uint32_t hi = uint32_t{data[4]} | uint32_t{data[5]} << 8 | uint32_t{data[6]} << 16 |
                  uint32_t{data[7]} << 24;
    crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
          kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
          kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
  }
  for (; size > 0; ++data, --size) crc = kTables[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

uint32_t Crc32(const uint8_t* data, std::size_t size) {
#if defined(TATITATI_HAVE_ISAL) && !defined(__EMSCRIPTEN__)
  // ISA-L's reflected CRC takes and returns the finished value, as zlib's: 0 starts a new one.
  return crc32_gzip_refl(0, data, size);
#elif defined(TATITATI_HAVE_LIBDEFLATE) && !defined(__EMSCRIPTEN__)
  // libdeflate takes and returns the finished value: 0 starts a new checksum.
  return libdeflate_crc32(0, data, size);
#else
  return Crc32Portable(data, size);
#endif
}

}  // namespace tatitati
