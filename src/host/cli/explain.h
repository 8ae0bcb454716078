#pragma once

#include "options/options.h"
#include "run/run_map.h"

namespace tatitati {

// The --explain mode: runs to the frame at --from with the bookkeeping on and prints what made
// the pixel or the palette asked about; with --trace FILE it writes the whole run's trace, whose
// line numbers the explanation names; `map` is the run's. Returns the exit code.
int Explain(const Options& o, RunMapOnce& map);

}  // namespace tatitati
