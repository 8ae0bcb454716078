#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace tatitati {

// The files that ExportAssets writes, in the order it writes them: each picture as an indexed
// PNG carrying the palette it is shown with, a swatch of each palette (16 x 16 squares of 16 x 16
// pixels, entry 0 top left, row by row), and the asset block itself.
inline constexpr const char* kExportedAssetFiles[] = {
    "title.png", "title-palette.png", "warp.png",           "warp-palette.png",
    "logo.png",  "greets.png",        "greets-palette.png", "assets.bin"};

// Writes the built-in assets into `dir`, creating it if it is missing (not the folders above
// it: a missing one is refused, as a recording's is). Existing files are kept (and nothing is
// written) unless `force`. Every file is written under a temporary name and renamed when all
// are complete, so a failure leaves no half-written file. Returns the exit code: 0 after the
// line that says what was written, or 1 after a message, both said by `say` (the program's Say,
// which puts its name before each and writes it on standard error); the folder it made is
// removed again on a failure. `stopped`, when given, is asked before each file and before the
// files are moved into place: once it says yes, nothing is written, no message is shown (the
// caller says why) and 1 is returned.
int ExportAssets(const std::filesystem::path& dir, bool force,
                 const std::function<void(std::string_view)>& say, bool (*stopped)() = nullptr);

}  // namespace tatitati
