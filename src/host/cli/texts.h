#pragma once

#include <optional>

#include "machine/time.h"
#include "options/options.h"
#include "run/run_map.h"

namespace tatitati {

// The --texts mode: every text the intro writes on the chosen machine (IntroTexts), from --from
// and before --to when given (`from` and `to`, resolved), as a table or JSON on standard output;
// the texts are the run's map's. Returns the exit code.
int PrintTexts(const Options& o, std::optional<Ticks> from, std::optional<Ticks> to,
               RunMapOnce& map);

}  // namespace tatitati
