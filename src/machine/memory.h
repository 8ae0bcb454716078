#pragma once

#include <cstddef>
#include <cstdint>

namespace tatitati {

// The three blocks of memory the intro touches. Each is addressed by 16-bit offsets that wrap
// at 65,536, so every block is backed by a full 64 KiB and no access can leave it.
enum class Segment : uint8_t {
  Video,  // the graphics segment A000h
  Asset,  // the program's block of built-in data
  Warp,   // the block the warp allocates from DOS
};

inline constexpr std::size_t kSegmentBytes = 65536;

// A segment and an offset within it, as a real-mode far pointer. Offset arithmetic wraps.
struct FarAddress {
  Segment segment;
  uint16_t offset;

  friend constexpr FarAddress operator+(FarAddress a, unsigned bytes) {
    return {a.segment, static_cast<uint16_t>(a.offset + bytes)};
  }
  friend constexpr bool operator==(FarAddress, FarAddress) = default;
};

constexpr FarAddress operator+(Segment s, unsigned bytes) {
  return {s, static_cast<uint16_t>(bytes)};
}

const char* SegmentName(Segment s);

}  // namespace tatitati
