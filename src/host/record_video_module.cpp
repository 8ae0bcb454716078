#include "host/record_video.h"
#include "host/video_module.h"

// The entry of the video module: FFmpeg's libraries take tens of milliseconds to load, so they
// live in a module of their own that the program opens only when it records a video.
extern "C" [[gnu::visibility("default")]] tatitati::FrameWriter* tatitati_make_video_writer(
    const tatitati::VideoSettings& settings, const std::string& target, bool overwrite) {
  return tatitati::MakeVideoWriter(settings, target, overwrite).release();
}
