/*
 * Holds constant span tables, one pair for each machine profile, and finds a profile's entry by
 * name. The entries only view the arrays above them, which are static, so PageFlashes may keep a
 * span for as long as it likes.
 */
#include "flash_spans.h"

#include <algorithm>
#include <array>

namespace tatitati::web {
namespace {

// Virtual time in ticks (machine/time.h), as the unit test PageFlashTable writes the table.
// clang-format off
constexpr std::array<ReducedSpan, 1> kFlashing0{{{6737408000, 7398336000}}};
// The reduced span is wider than the flashing one: it starts 1050104000 ticks before it and ends
// 1078840000 after it.
constexpr std::array<ReducedSpan, 1> kReduced0{{{5687304000, 8477176000}}};
constexpr std::array<ReducedSpan, 7> kFlashing1{{{6450048000, 7254656000}, {13188640000, 15430048000}, {16895584000, 19050784000}, {20832416000, 23045088000}, {24596832000, 30344032000}, {31752096000, 34209024000}, {35631456000, 37283776000}}};
constexpr std::array<ReducedSpan, 2> kReduced1{{{5428680000, 8304760000}, {11851176000, 38348248000}}};
constexpr std::array<ReducedSpan, 2> kFlashing2{{{6320736000, 7168448000}, {11938624000, 20803680000}}};
constexpr std::array<ReducedSpan, 2> kReduced2{{{5299368000, 8204184000}, {10902888000, 21825048000}}};
// Spans may overlap: the second lies wholly inside the first, and TellFlashes marks both.
constexpr std::array<ReducedSpan, 2> kFlashing3{{{11493216000, 15113952000}, {12542080000, 12872544000}}};
constexpr std::array<ReducedSpan, 1> kReduced3{{{10471848000, 16135320000}}};
// Empty, yet the profile has an entry, so FlashesOf returns a pointer here and nullptr only for an
// unlisted name.
constexpr std::array<ReducedSpan, 0> kFlashing4{{}};
constexpr std::array<ReducedSpan, 0> kReduced4{{}};
constexpr std::array<ProfileFlashes, 5> kTable{{
    {"386sx-16", kFlashing0, kReduced0},
    {"386dx-40", kFlashing1, kReduced1},
    {"486dx2-66", kFlashing2, kReduced2},
    {"pentium-100", kFlashing3, kReduced3},
    {"instant", kFlashing4, kReduced4},
}};
// clang-format on

}  // namespace

std::span<const ProfileFlashes> FlashTable() {
  return kTable;
}

const ProfileFlashes* FlashesOf(std::string_view profile) {
  const auto* it = std::find_if(kTable.begin(), kTable.end(),
                                [&](const ProfileFlashes& p) { return p.profile == profile; });
  return it == kTable.end() ? nullptr : &*it;
}

}  // namespace tatitati::web
