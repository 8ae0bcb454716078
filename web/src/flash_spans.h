#pragma once

#include <span>
#include <string_view>

#include "flash/flash_reducer.h"

// What an analysis of each machine profile's whole run finds (FlashAnalyser, as
// `tatitati --flash-report` runs it), kept as a table, so that the page carries neither the
// analyser nor its second of work at every load: the stretches that break a threshold on a
// desktop screen (marked on the scrub bar), and the stretches the reduced-flash picture changes
// (FindSpansToReduce, which the page's FlashReducer is given). A unit test compares the table
// with a fresh analysis of every profile and prints the table anew when they differ. The free
// memory DOS reports changes nothing here: a run it cuts short ends before the first scene.
namespace tatitati::web {

struct ProfileFlashes {
  std::string_view profile;
  std::span<const ReducedSpan> flashing;  // breaking a threshold on a desktop screen
  std::span<const ReducedSpan> reduced;   // where the reduced-flash picture differs
};

// One entry a profile, in the order of Profiles().
std::span<const ProfileFlashes> FlashTable();
// The profile's entry, or nullptr.
const ProfileFlashes* FlashesOf(std::string_view profile);

}  // namespace tatitati::web
