#pragma once

#include <string>

#include "host/record/encoder.h"

namespace tatitati {

// The one function the encoder module exports, by this name.
inline constexpr const char* kEncoderModuleEntry = "tatitati_make_encoder_writer";
using MakeEncoderFunction = FrameWriter* (*)(const EncoderSettings& settings,
                                             const std::string& target, bool overwrite);

}  // namespace tatitati
