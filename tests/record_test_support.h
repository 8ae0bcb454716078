#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/record/recorder.h"
#include "machine/display.h"
#include "options/options.h"
#include "run/colour.h"
#include "run/intro_run.h"
#include "run/time_point.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

namespace tatitati::testing {

// A folder of its own for a test, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    static std::atomic<int> count = 0;
    path_ = std::filesystem::path(::testing::TempDir()) /
            ("tatitati-record-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// How many bytes differ (everything, when the sizes differ): a short message for big pictures.
inline std::size_t Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// A frame of a headless run, as 8-bit RGB.
struct ShownFrame {
  Ticks time;
  std::vector<uint8_t> rgb;  // 320 x 200 x 3
};

inline std::vector<uint8_t> RgbOf(const uint8_t* indices, const uint8_t* palette6) {
  // The DAC's 6-bit components to 8 bits: the top bits repeated below.
  std::vector<uint8_t> rgb(static_cast<std::size_t>(kScreenBytes) * 3);
  for (int i = 0; i < kScreenBytes; ++i)
    for (int c = 0; c < 3; ++c) {
      const uint8_t v = palette6[3 * indices[i] + c];
      rgb[3 * i + c] = static_cast<uint8_t>(v << 2 | v >> 4);
    }
  return rgb;
}

// Every frame the virtual PC shows during a run, with the run's end.
struct HeadlessRun {
  std::vector<ShownFrame> frames;
  RunResult result;

  // The frame on the screen at time t: the newest not after it.
  const ShownFrame& At(Ticks t) const {
    auto it = std::upper_bound(frames.begin(), frames.end(), t,
                               [](Ticks time, const ShownFrame& f) { return time < f.time; });
    EXPECT_NE(it, frames.begin()) << "no frame yet at " << t;
    return *(it == frames.begin() ? it : it - 1);
  }
};

// Where a recording from `from` begins: at the retrace of the frame that time stands for (the
// first at or after it), the frame the viewer shows at `from`.
inline Ticks RecordingStart(Ticks from) {
  return RetraceStart(FirstFrameAt(from));
}

inline HeadlessRun RunHeadless(RunSetup setup) {
  // Only the frames from the one on the screen at the start.
  struct Collect final : FrameSink {
    std::vector<ShownFrame>* frames;
    Ticks from;
    void ShowFrame(const Frame& f) override {
      if (f.time + kFramePeriod > from) frames->push_back({f.time, RgbOf(f.indices, f.palette)});
    }
  };
  HeadlessRun run;
  Collect collect;
  collect.frames = &run.frames;
  collect.from = setup.show_from.value_or(0);
  setup.sink = &collect;
  setup.show_from.reset();
  run.result = RunIntro(setup);
  return run;
}

inline RunSetup Span(double from_seconds, double to_seconds,
                     const Profile& profile = DefaultProfile()) {
  RunSetup setup;
  setup.profile = &profile;
  setup.show_from = FromMicroseconds(static_cast<int64_t>(from_seconds * 1e6));
  setup.stop_at = FromMicroseconds(static_cast<int64_t>(to_seconds * 1e6));
  return setup;
}

// A whole run whose memory check fails ("Low on memory" over the title, exit code 4), from
// `from_seconds` on.
inline RunSetup LowMemory(double from_seconds = 0) {
  RunSetup setup;
  setup.free_memory_bytes = 64'319;
  if (from_seconds > 0)
    setup.show_from = FromMicroseconds(static_cast<int64_t>(from_seconds * 1e6));
  return setup;
}

// The screens of that run with the one it leaves at the end (timed at the run's end), which
// must differ from the frame before it.
inline HeadlessRun LowMemoryScreens() {
  RunSetup setup = LowMemory();
  setup.show_last_screen = true;
  HeadlessRun run = RunHeadless(setup);
  EXPECT_EQ(run.result.exit_code, 4);
  EXPECT_GE(run.frames.size(), 2u);
  EXPECT_EQ(run.frames.back().time, run.result.end_time);
  EXPECT_NE(Differences(run.frames.back().rgb, run.frames[run.frames.size() - 2].rgb), 0u);
  return run;
}

// Records in this process, quietly.
inline int RecordTo(const std::string& path, const RunSetup& setup, RecordSettings o = {}) {
  o.path = path;
  o.quiet = true;
  return Record(o, setup);
}

// A video file decoded with FFmpeg's libraries.
struct DecodedVideo {
  int width = 0;
  int height = 0;
  AVPixelFormat format = AV_PIX_FMT_NONE;
  AVRational avg_frame_rate{0, 1};
  AVRational sample_aspect_ratio{0, 1};
  AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  double duration = 0;                         // seconds: the end of the last frame
  std::vector<double> times;                   // each frame's start, seconds
  std::vector<std::vector<uint8_t>> pictures;  // the first plane, rows packed, if kept
};

inline DecodedVideo DecodeVideo(const std::string& path, bool keep_pictures) {
  DecodedVideo video;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return video;
  }
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  EXPECT_GE(index, 0);
  AVStream* stream = format->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, stream->codecpar);
  decoder->thread_count = 0;
  EXPECT_EQ(avcodec_open2(decoder, codec, nullptr), 0);
  video.avg_frame_rate = stream->avg_frame_rate;
  video.sample_aspect_ratio = stream->sample_aspect_ratio;
  video.colorspace = stream->codecpar->color_space;
  video.range = stream->codecpar->color_range;

  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto take = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      video.width = frame->width;
      video.height = frame->height;
      video.format = static_cast<AVPixelFormat>(frame->format);
      const double start =
          static_cast<double>(frame->best_effort_timestamp) * av_q2d(stream->time_base);
      video.times.push_back(start);
      video.duration = std::max(video.duration, start + static_cast<double>(frame->pkt_duration) *
                                                            av_q2d(stream->time_base));
      if (keep_pictures) {
        const int row = av_image_get_linesize(video.format, frame->width, 0);
        std::vector<uint8_t> data(static_cast<std::size_t>(row) * frame->height);
        for (int y = 0; y < frame->height; ++y)
          std::copy_n(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0], row,
                      data.begin() + static_cast<std::ptrdiff_t>(y) * row);
        video.pictures.push_back(std::move(data));
      }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) == 0) {
    if (packet->stream_index == index) {
      EXPECT_EQ(avcodec_send_packet(decoder, packet), 0);
      take();
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(decoder, nullptr);
  take();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return video;
}

}  // namespace tatitati::testing
