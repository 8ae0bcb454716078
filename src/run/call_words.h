#pragma once

#include <string>
#include <string_view>

namespace tatitati {

// A trace line's call in words, for people reading a viewer's inspector: "MoveBytes: 130 bytes
// from the greets picture, row 3, to screen row 62", "SetColour: entry 255 to 63,63,63",
// "DrawLine: colour 255 from 160,0 to 160,199". The addresses of the asset block are named by
// the picture or palette there; a call it does not know is its name.
std::string CallInWords(std::string_view trace_line);

}  // namespace tatitati
