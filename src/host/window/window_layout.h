#pragma once

#include <string>
#include <vector>

namespace tatitati {

// The overlay's lines in at most `columns` characters each: a longer line breaks at its last
// space that fits (or at `columns` where none does), and goes on indented as its second
// column starts (after its first run of two spaces), or by two.
std::vector<std::string> WrapOverlayLines(const std::vector<std::string>& lines, int columns);

}  // namespace tatitati
