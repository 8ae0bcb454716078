#pragma once

#include <memory>
#include <string>

#include "host/record/encoder.h"

namespace tatitati {

// A video file written with FFmpeg's libraries, as the encoder module makes it (the program
// reaches it through MakeEncoderWriter, which opens the module).
std::unique_ptr<FrameWriter> NewVideoWriter(const EncoderSettings& settings,
                                            const std::string& target, bool overwrite);

}  // namespace tatitati
