#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/encoder/ffmpeg.h"
#include "host/record/encoder.h"

namespace tatitati {

class OutputFile;

// The container around the stream: FFmpeg's muxer writing to our file's descriptor, in order
// (and seeking only in a regular file), so that a pipe or a device is opened once and never by
// name. The stream is described by one encoder made as the parts' encoders are; subtitle
// tracks go beside it, each a stream of its own named by its language.
class Muxer {
 public:
  Muxer(const EncoderSettings& settings, const char* muxer, OutputFile& file,
        const std::function<Codec(bool global_headers)>& open_model);
  ~Muxer();
  Muxer(const Muxer&) = delete;
  Muxer& operator=(const Muxer&) = delete;

  // Whether the container takes the stream's headers once, from the encoders (and not in the
  // stream), and those headers, the same for every part.
  bool global_headers() const;
  const std::vector<uint8_t>& headers() const { return headers_; }
  // Packets of the stream in decoding order, each lasting one period of the rate (the
  // packets' times are in the encoders' time base: one a frame).
  void Write(const std::vector<AVPacket*>& packets);
  // The container's end, and everything flushed to the file.
  void Finish();

 private:
  struct FormatDeleter {
    void operator()(AVFormatContext* f) const { avformat_free_context(f); }
  };
  struct IoDeleter {
    void operator()(AVIOContext* io) const;
  };
  void OpenIo(bool seekable);
  void AddSubtitles(const EncoderSettings& settings);
  void WriteSubtitles();

  AVRational time_base_{};
  int fd_ = -1;
  std::unique_ptr<AVIOContext, IoDeleter> io_;
  std::unique_ptr<AVFormatContext, FormatDeleter> format_;
  AVStream* stream_ = nullptr;
  // The subtitles' packets, made before the header and handed to the muxer with the first
  // packets of the picture, which puts them in order of time.
  std::vector<PacketPtr> subtitle_packets_;
  std::vector<uint8_t> headers_;
  int64_t last_dts_ = INT64_MIN;
};

}  // namespace tatitati
