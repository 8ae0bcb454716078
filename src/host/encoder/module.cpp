#include "host/encoder/video_writer.h"
#include "host/record/encoder_module.h"

// The entry of the encoder module: FFmpeg's libraries take tens of milliseconds to load, so they
// live in a module of their own that the program opens only when it records a video.
tatitati::FrameWriter* tatitati_make_encoder_writer(const tatitati::EncoderSettings& settings,
                                                    const std::string& target, bool overwrite) {
  return tatitati::NewVideoWriter(settings, target, overwrite).release();
}
