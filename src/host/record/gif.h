#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/record/frame_writer.h"
#include "host/record/scale.h"

namespace tatitati {

// The most frames a second a GIF shows: browsers show a delay below 20 ms as 100 ms.
inline constexpr int kGifMaxFps = 50;

// An animated GIF that loops. Each frame has its own colour table, exactly the colours it
// shows (no dithering, no shared palette); a frame the same as the one before only lengthens
// it, and a frame that changes only a part is stored as that part. Delays are whole
// hundredths of a second, rounded so that they add up to the recording's length.
std::unique_ptr<FrameWriter> MakeGifWriter(const Placement& place, const std::string& target,
                                           bool overwrite);

// GIF's variable-length LZW compression of `pixels` (each below 2^min_code_size), as the data
// sub-blocks of an image, ending with the empty block. Appends to `out`.
void GifCompress(std::span<const uint8_t> pixels, int min_code_size, std::vector<uint8_t>& out);

}  // namespace tatitati
