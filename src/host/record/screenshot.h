#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/record/scale.h"
#include "machine/display.h"
#include "run/geometry.h"

namespace tatitati {

struct IndexedPicture;  // png/png.h
struct RgbPicture;
class CrtLook;  // look/crt_look.h

// A frame as a picture of square pixels at the whole scale of its shape: each VGA pixel a block
// of 5 x 6 (4:3, 1600 x 1200) or 5 x 5 (square pixels, 1600 x 1000), with the frame's own
// indices and its palette widened to 8 bits by the one colour rule.
IndexedPicture ScreenshotPicture(const Frame& frame, Aspect aspect);

// The frame's picture through the crt look, in frames of `place` (black bars around the
// picture, square pixels): `look` is the look at the picture's size (place.w x place.h) and
// `scratch` its pixels, kept from one frame to the next.
void CrtPicture(const uint8_t* indices, const uint8_t* palette6, const Placement& place,
                CrtLook& look, std::vector<uint32_t>& scratch, RgbPicture& picture);

// RGB pixels (0xXXRRGGBB, 320 x 200: the reduced-flash picture) in frames of `place`, each
// pixel scaled by `scaler` as a frame's indices are; `scratch` is kept from one frame to the
// next.
void XrgbPicture(const uint32_t* pixels, const Placement& place, const NearestScaler& scaler,
                 std::vector<uint32_t>& scratch, RgbPicture& picture);

// The frame through the crt look at the screenshot's size (1600 x 1200, or 1600 x 1000 with
// square pixels): what the window shows at that size.
RgbPicture CrtScreenshotPicture(const Frame& frame, Aspect aspect);
// The screenshot's placement: its picture fills it.
Placement ScreenshotPlacement(Aspect aspect);

// Writes ScreenshotPicture (with `crt_look`, CrtScreenshotPicture; with `pixels`, the
// reduced-flash picture, 320 x 200 RGB, scaled as a recording's PNG frame scales it) as a PNG into
// `folder` under the first free name of tatitati-0001.png, tatitati-0002.png, ...: never over a
// file, not even one that appears while it is written (the next name is taken then), and never
// a name that stands for one of the run's other `outputs` (by name or by identity, SameFile),
// made yet or not. Returns the file's path; throws HostError when it cannot be written.
std::string SaveScreenshot(const Frame& frame, Aspect aspect, const std::string& folder,
                           bool crt_look = false, const uint32_t* pixels = nullptr,
                           const std::vector<std::string>& outputs = {});

}  // namespace tatitati
