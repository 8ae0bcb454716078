#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/record/frame_writer.h"
#include "host/record/scale.h"

namespace tatitati {

// A name with one %d (or %0Nd) in it: the name of frame `n`. nullopt for a name without one;
// throws HostError for a name with more than one, or another % conversion.
std::optional<std::string> FrameFileName(const std::string& pattern, int64_t n);

// The number of the frame whose file name (no folder) is `name` under `pattern`, or nullopt
// for a name that is no frame's of it ("f-00003.png" under "out/f-%05d.png": 3).
std::optional<int64_t> FrameIndexOf(const std::string& pattern, const std::string& name);

// PNG files: with a pattern (see FrameFileName), every recorded frame as its own file,
// numbered from 0; else one file, the first frame. Every picture is indexed, with the frame's
// palette: scaling is nearest-neighbour, so it adds no colour. At the native 320 x 200 a picture
// says that a pixel is 1.2 times as tall as wide (5 : 6). With `crt_look` every picture is RGB,
// the frame through the crt look at the placement's size (at least CrtLook::kMinHeight rows),
// the same bytes a screenshot of that frame at that size has.
std::unique_ptr<FrameWriter> MakePngWriter(const Placement& place, const std::string& target,
                                           bool overwrite, bool crt_look = false);

}  // namespace tatitati
