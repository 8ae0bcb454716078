#pragma once

#include <string>

#include "host/record_video.h"

namespace tatitati {

// The one function the video module exports, by this name.
inline constexpr const char* kVideoModuleEntry = "tatitati_make_video_writer";
using MakeVideoWriterFunction = FrameWriter* (*)(const VideoSettings& settings,
                                                 const std::string& target, bool overwrite);

}  // namespace tatitati
