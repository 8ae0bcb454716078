#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "machine/time.h"

namespace tatitati {

// The kinds of work whose duration depends on the PC: the unpaced parts of the intro take as
// long as they took on the chosen machine.
enum class Work : std::size_t {
  MoveWordRam,    // one word of a block move into RAM
  MoveWordVideo,  // one word of a block move into video memory
  ReadWordVideo,  // extra for a word read from video memory
  ClearDword,     // one doubleword store of a screen clear
  LinePixel,      // one pixel of a line
  TeletypeChar,   // one character through the BIOS teletype
  WarpSample,     // one sample of the warp: four table reads, four products, a two-byte move
  CubeFrame,      // a cube frame's floating-point work: the matrix and eight corners
  PortRead,       // one IN from an ISA port
  PortWrite,      // one OUT to an ISA port
  Count
};

inline constexpr std::size_t kWorkKinds = static_cast<std::size_t>(Work::Count);

struct Profile {
  std::string_view name;
  std::string_view description;
  std::array<Ticks, kWorkKinds> cost;  // ticks per unit of work

  Ticks Cost(Work w) const { return cost[static_cast<std::size_t>(w)]; }
};

std::span<const Profile> Profiles();
const Profile* FindProfile(std::string_view name);
const Profile& DefaultProfile();

}  // namespace tatitati
