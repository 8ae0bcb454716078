// module_sum MODULE SUM: writes the sum of the module MODULE (ModuleChecksum) into the file SUM,
// 4 bytes, little-endian, for the build to store in the module's own section.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/modules/module.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: module_sum MODULE SUM\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  const auto sum = tatitati::ModuleChecksum(bytes, nullptr);
  if (!in.good() && !in.eof()) return 1;
  if (!sum) {
    std::fprintf(stderr, "module_sum: %s: not a 64-bit ELF module\n", argv[1]);
    return 1;
  }
  const uint8_t out[4] = {static_cast<uint8_t>(*sum), static_cast<uint8_t>(*sum >> 8),
                          static_cast<uint8_t>(*sum >> 16), static_cast<uint8_t>(*sum >> 24)};
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out), sizeof out);
  return file.good() ? 0 : 1;
}
