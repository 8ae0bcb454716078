#pragma once

#include <string>

#include "machine/display.h"
#include "run/geometry.h"

namespace tatitati {

struct IndexedPicture;  // png/png.h

// A frame as a picture of square pixels at the whole scale of its shape: each VGA pixel a block
// of 5 x 6 (4:3, 1600 x 1200) or 5 x 5 (square pixels, 1600 x 1000), with the frame's own
// indices and its palette widened to 8 bits by the one colour rule.
IndexedPicture ScreenshotPicture(const Frame& frame, Aspect aspect);

// Writes ScreenshotPicture as a PNG into `folder` under the first free name of
// tatitati-0001.png, tatitati-0002.png, ...: never over a file, not even one that appears while
// it is written (the next name is taken then). Returns the file's path; throws HostError when
// it cannot be written.
std::string SaveScreenshot(const Frame& frame, Aspect aspect, const std::string& folder);

}  // namespace tatitati
