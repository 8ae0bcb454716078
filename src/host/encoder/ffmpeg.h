#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tatitati {

// A failure inside FFmpeg, with what we were doing.
struct EncodeError {
  std::string what;
};

// FFmpeg's text for an error code.
std::string ErrorText(int error);

// Throws EncodeError for a failed call (a negative result), saying what it was doing.
inline void Check(int result, const char* doing) {
  if (result < 0) throw EncodeError{std::string(doing) + ": " + ErrorText(result)};
}

struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;

struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

}  // namespace tatitati
