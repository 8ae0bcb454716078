#pragma once

#include <cstdint>

#include "machine/profile.h"

// The page's side of the intro's words (web/access.js): the transcript the page shows on
// demand and announces as the texts come.
namespace tatitati::web {

// Hands the page every text the run on `profile` writes (IntroTexts: the frame, the time as
// the program writes it, the Finnish and its English), in the order written.
void TellTexts(const Profile& profile, uint32_t free_memory_bytes);

}  // namespace tatitati::web
