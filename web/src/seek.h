#pragma once

#include <optional>

#include "run/run_map.h"

namespace tatitati::web {

// The frame a time point of the address stands for ("12.5", "1:05.5", "greets", "greets+5"),
// parsed as the command line parses it; nothing for text that is no time point.
std::optional<Move> MoveToText(const char* text, const RunMap& map);

}  // namespace tatitati::web
