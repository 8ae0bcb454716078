#pragma once

#include "options/options.h"

namespace tatitati {

// The --texts mode: every text the intro writes on the chosen machine (IntroTexts), from --from
// and before --to when given, as a table or JSON on standard output. Returns the exit code.
int PrintTexts(const Options& o);

}  // namespace tatitati
