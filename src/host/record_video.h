#pragma once

#include <memory>
#include <string>

#include "host/record_scale.h"
#include "host/record_timeline.h"
#include "host/record_writer.h"

namespace tatitati {

enum class VideoKind {
  H264Mp4,  // H.264 in MP4, 4:2:0: plays everywhere
  Ffv1Mkv,  // FFV1 in Matroska, RGB: lossless, the exact frames
  Vp9Webm,  // VP9 in WebM, 4:2:0
};

struct VideoSettings {
  VideoKind kind;
  Placement place;
  FrameRate rate;
};

// A video file written with FFmpeg's libraries: one video frame per recorded frame, at a
// constant rate.
std::unique_ptr<FrameWriter> MakeVideoWriter(const VideoSettings& settings,
                                             const std::string& target, bool overwrite);

}  // namespace tatitati
