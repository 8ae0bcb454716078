#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace tatitati {

// One part of a Cat: text as it is, a character, or a whole number in decimal.
inline void AppendPart(std::string& s, std::string_view text) {
  s.append(text);
}
inline void AppendPart(std::string& s, char c) {
  s.push_back(c);
}
template <typename T>
concept WholeNumber = std::integral<T> && !std::same_as<T, char> && !std::same_as<T, bool>;
template <WholeNumber Number>
void AppendPart(std::string& s, Number n) {
  char digits[24];
  s.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// The parts one after another, as one text. (Made by appending: GCC 12 warns falsely,
// -Wrestrict, about chains of std::string + std::string.)
template <typename... Parts>
std::string Cat(const Parts&... parts) {
  std::string s;
  (AppendPart(s, parts), ...);
  return s;
}

// A part of a text joined when the program is compiled (kJoined): a string literal, or a
// whole number written in decimal.
struct TextPart {
  static constexpr std::size_t kCapacity = 128;
  char text[kCapacity]{};
  std::size_t size = 0;

  template <std::size_t N>
  consteval TextPart(const char (&literal)[N]) {  // NOLINT: implicit, as kJoined is written
    static_assert(N <= kCapacity, "a part of a joined text holds at most 127 characters");
    while (size + 1 < N) text[size] = literal[size], ++size;
  }
  consteval TextPart(long long n) {  // NOLINT: implicit, as kJoined is written
    char digits[20];
    std::size_t count = 0;
    unsigned long long m = n < 0 ? 0 - static_cast<unsigned long long>(n) : n;
    do digits[count++] = static_cast<char>('0' + m % 10);
    while (m /= 10);
    if (n < 0) text[size++] = '-';
    while (count > 0) text[size++] = digits[--count];
  }
};

template <TextPart... parts>
inline constexpr auto kJoinedBytes = [] {
  std::array<char, (parts.size + ... + 0)> bytes{};
  std::size_t at = 0;
  for (const TextPart& part : {parts...})
    for (std::size_t i = 0; i < part.size; ++i) bytes[at++] = part.text[i];
  return bytes;
}();

// The parts one after another as one text made when the program is compiled, e.g.
// kJoined<"1 to ", kMaxWindowScale>: "1 to 16", with nothing of it left to do at run time.
template <TextPart... parts>
inline constexpr std::string_view kJoined{kJoinedBytes<parts...>.data(),
                                          kJoinedBytes<parts...>.size()};

}  // namespace tatitati
