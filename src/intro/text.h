#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/cp437.h"

namespace tatitati {

// A text of up to 255 code page 437 characters with its length. Texts are written in the source
// as UTF-8 literals and turned into code page 437 when the program is compiled; a character
// that code page 437 lacks, or a text that is too long, does not compile.
class Text {
 public:
  template <std::size_t N>
  consteval Text(const char (&utf8)[N]) {  // NOLINT: implicit, so that calls read WriteText("...")
    std::size_t i = 0;
    while (i + 1 < N) {
      char32_t c = Decode(utf8, i);
      if (length_ == 255) throw "a text holds at most 255 characters";
      bytes_[length_++] = Encode(c);
    }
  }

  std::size_t size() const { return length_; }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  template <std::size_t N>
  static constexpr char32_t Decode(const char (&s)[N], std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return s[i++];
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t c = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
    i += extra + 1;
    return c;
  }

  static constexpr uint8_t Encode(char32_t c) {
    for (std::size_t code = 1; code < 256; ++code)
      if (kCp437ToUnicode[code] == c) return static_cast<uint8_t>(code);
    throw "character not in code page 437";
  }

  std::array<uint8_t, 255> bytes_{};
  uint8_t length_ = 0;
};

}  // namespace tatitati
