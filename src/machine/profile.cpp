#include "machine/profile.h"

#include <algorithm>

namespace tatitati {
namespace {

// Costs are written in nanoseconds and held in ticks. The figures are estimates of typical
// PCs of their kind with an ISA VGA card: reads and writes of video memory are several times
// slower than RAM, the CPU-bound work scales with the processor, and a 386SX has no FPU, so
// its cube arithmetic is emulated in software and takes longer than a retrace period.
constexpr Ticks Ns(int64_t ns) {
  return ns * kTicksPerMicrosecond / 1000;
}

struct Row {
  std::string_view name;
  std::string_view description;
  int64_t ns[kWorkKinds];
};

// clang-format off
//                                       move   move  read  clear  line  tele-    warp    cube      port  port
//                                        RAM  video video  dword pixel   type  sample   frame      read write
constexpr Row kRows[] = {
    {"386sx-16",    "386SX at 16 MHz, no FPU",
                                        {210,   520,  600,   700,  1400, 400000, 14000, 24000000, 1400, 1400}},
    {"386dx-40",    "386DX at 40 MHz with a 387",
                                        { 75,   300,  380,   420,   500, 160000,  5200,   700000, 1000, 1000}},
    {"486dx2-66",   "486DX2 at 66 MHz (the default)",
                                        { 30,   180,  260,   300,   200,  80000,  1750,   150000,  700,  700}},
    {"pentium-100", "Pentium at 100 MHz with a PCI VGA card",
                                        { 12,    90,  140,   150,    80,  30000,   600,    40000,  400,  400}},
    {"instant",     "no time passes but in waits: every unpaced part is a jump cut",
                                        {  0,     0,    0,     0,     0,      0,     0,        0,    0,    0}},
};
// clang-format on

constexpr std::array<Profile, std::size(kRows)> Build() {
  std::array<Profile, std::size(kRows)> out{};
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    out[i].name = kRows[i].name;
    out[i].description = kRows[i].description;
    for (std::size_t w = 0; w < kWorkKinds; ++w) out[i].cost[w] = Ns(kRows[i].ns[w]);
  }
  return out;
}

constexpr auto kProfiles = Build();

}  // namespace

std::span<const Profile> Profiles() {
  return kProfiles;
}

const Profile* FindProfile(std::string_view name) {
  auto it = std::find_if(kProfiles.begin(), kProfiles.end(),
                         [&](const Profile& p) { return p.name == name; });
  return it == kProfiles.end() ? nullptr : &*it;
}

const Profile& DefaultProfile() {
  return *FindProfile("486dx2-66");
}

}  // namespace tatitati
