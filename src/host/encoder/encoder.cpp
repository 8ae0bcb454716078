#include "host/record/encoder.h"

#include <fmt/format.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/output/output_file.h"
#include "host/record/encoder_plan.h"
#include "look/crt_look.h"
#include "run/colour.h"
#include "run/host_error.h"
#include "run/program.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace tatitati {
namespace {

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// A failure inside FFmpeg, with what we were doing.
struct EncodeError {
  std::string what;
};

void Check(int result, const char* doing) {
  if (result < 0) throw EncodeError{fmt::format("{}: {}", doing, ErrorText(result))};
}

struct Option {
  const char* key;
  const char* value;
};

// How each kind is made. The encoders' options are chosen for pixel art: sharp edges and flat
// colours.
struct Recipe {
  const char* muxer;
  const char* encoder;
  AVPixelFormat pixels;
  Option options[6];    // unused ones are null
  int threads;          // each encoder's own once every encoder has a processor (PlanEncoders)
  int useful_threads;   // the most an encoder keeps busy (0: no limit)
  int most_workers;     // encoders at once, each with its part in memory
  double part_seconds;  // the length of a part that one encoder makes (see VideoWriter)
  // What one open encoder holds, in bytes per pixel of the picture: its first thread, and each
  // further one (measured at 960 x 720 and 1920 x 1440; it grows with the picture).
  int first_thread_bytes_per_pixel;
  int more_thread_bytes_per_pixel;
};

Recipe RecipeFor(EncoderKind kind) {
  switch (kind) {
    case EncoderKind::H264Mp4:
      return {"mp4",
              "libx264",
              AV_PIX_FMT_YUV420P,
              // Three B-frames in a row rather than the five of the animation tuning: the same
              // quality and size for an eighth less work.
              {{"preset", "veryfast"}, {"tune", "animation"}, {"crf", "16"}, {"bf", "3"}},
              3,
              0,
              4,
              2.0,
              80,
              14};
    case EncoderKind::Ffv1Mkv:
      return {
          "matroska",
          "ffv1",
          AV_PIX_FMT_BGR0,
          {{"level", "3"}, {"coder", "rice"}, {"context", "0"}, {"slices", "4"}, {"slicecrc", "1"}},
          1,
          4,  // one a slice
          8,
          0.5,
          // Mostly the packet buffer for the worst case that each encoder clears when it opens
          // (148 bytes a pixel and a sixteenth more), and two frames; slice threads share them.
          170,
          0};
    case EncoderKind::Vp9Webm:
      return {"webm",
              "libvpx-vp9",
              AV_PIX_FMT_YUV420P,
              // In real time VP9 makes no hidden reference frames, so frames held back for them
              // would only cost memory (about 45 MB an encoder at 960 x 720).
              {{"crf", "20"},
               {"b", "0"},
               {"deadline", "realtime"},
               {"cpu-used", "6"},
               {"row-mt", "1"},
               {"lag-in-frames", "0"}},
              3,
              0,
              4,
              2.0,
              95,
              12};
  }
  return {};
}

// A frame of the run as it was, shared by the recorded frames that show it.
struct Picture {
  std::array<uint8_t, kScreenBytes> indices;
  std::array<uint8_t, kPaletteBytes> palette;
  std::vector<uint32_t> pixels;  // the reduced-flash picture instead, when it has one
};

// A stretch of the recording made by one encoder on a thread of its own, starting with a key
// frame, so that the parts, one after the other, make the stream.
struct Part {
  int64_t first = 0;  // the index of its first frame
  std::vector<std::shared_ptr<const Picture>> pictures;
  std::vector<AVPacket*> packets;  // the result, in decoding order
  std::string error;
  bool done = false;

  Part() = default;
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;
  ~Part() {
    for (AVPacket*& p : packets) av_packet_free(&p);
  }
};

struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;

struct FormatDeleter {
  void operator()(AVFormatContext* f) const { avformat_free_context(f); }
};
using Format = std::unique_ptr<AVFormatContext, FormatDeleter>;

// FFmpeg's output: our file's descriptor, written in order (and sought only when it is a
// regular file), so that a pipe or a device is opened once and never by name.
struct IoDeleter {
  void operator()(AVIOContext* io) const {
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
using Io = std::unique_ptr<AVIOContext, IoDeleter>;

int WriteToFd(void* opaque, uint8_t* bytes, int size) {
  const int fd = *static_cast<const int*>(opaque);
  int left = size;
  while (left > 0) {
    const ssize_t n = ::write(fd, bytes, static_cast<std::size_t>(left));
    // EINTR too: a stop signal came while the pipe was full, and the run stops.
    if (n < 0) return AVERROR(errno);
    bytes += n;
    left -= static_cast<int>(n);
  }
  return size;
}

int64_t SeekFd(void* opaque, int64_t offset, int whence) {
  const int fd = *static_cast<const int*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat info;
    return ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

// The recording's chapters, in virtual time (ticks): the muxer stores them in its own units
// (Matroska's nanoseconds, MP4's chapter track and Nero list). They must be there before the
// header: Matroska writes them in it, and MP4 sets aside a track for them. The context frees
// them with itself.
void AddChapters(AVFormatContext* format, const std::vector<Chapter>& chapters) {
  if (chapters.empty()) return;
  format->chapters = static_cast<AVChapter**>(av_calloc(chapters.size(), sizeof(AVChapter*)));
  if (!format->chapters) throw EncodeError{"out of memory"};
  for (const Chapter& c : chapters) {
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!chapter) throw EncodeError{"out of memory"};
    format->chapters[format->nb_chapters++] = chapter;
    chapter->id = format->nb_chapters;
    chapter->time_base = AVRational{1, static_cast<int>(kTicksPerSecond)};
    chapter->start = c.start;
    chapter->end = c.end;
    Check(av_dict_set(&chapter->metadata, "title", c.title.c_str(), 0), "chapter");
  }
}

// The program and FFmpeg's libraries, before any encoder opens.
constexpr int64_t kProgramBytes = 40 * kMegabyte;
// The encoders' frame buffers are mapped for each and given back when it closes: with glibc's
// sliding threshold they would stay in the threads' heaps, one encoder's worth after another.
constexpr int kMmapThreshold = 128 * 1024;
// A recording that ends before its encoders start is cut into parts down to this fraction of
// a part's length.
constexpr int kShortestPartDivisor = 4;

// A waiting picture: its indices and palette, and the reduced-flash picture's pixels where
// the frames may carry them (counted for every picture, as any may).
int64_t PictureBytes(bool reduce_flashes) {
  return static_cast<int64_t>(sizeof(Picture)) +
         (reduce_flashes ? int64_t{kScreenBytes} * static_cast<int64_t>(sizeof(uint32_t)) : 0);
}

// What one encoder of the recipe holds at the recording's size. With the crt look, an encoder
// also holds the look's picture, in XRGB (FFV1 draws it into its own frame).
EncoderCosts CostsOf(const Recipe& recipe, const Placement& place, bool crt_look,
                     bool reduce_flashes, int part_frames) {
  const int64_t pixels = int64_t{place.width} * place.height;
  const int look = crt_look && recipe.pixels == AV_PIX_FMT_YUV420P ? 4 : 0;
  EncoderCosts c;
  c.threads = recipe.threads;
  c.useful_threads = recipe.useful_threads;
  c.most_encoders = recipe.most_workers;
  c.first_thread_bytes = pixels * (recipe.first_thread_bytes_per_pixel + look);
  c.more_thread_bytes = pixels * recipe.more_thread_bytes_per_pixel;
  c.part_bytes = int64_t{part_frames} * PictureBytes(reduce_flashes);
  c.base_bytes = kProgramBytes;
  return c;
}

struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

class VideoWriter final : public FrameWriter {
 public:
  VideoWriter(const EncoderSettings& settings, const std::string& target, bool overwrite);
  ~VideoWriter() override;

  void Add(const RecordedFrame& frame) override;
  void Finish(Ticks length) override;
  void Commit() override { file_.Commit(); }

 private:
  Codec OpenEncoder() const;
  Codec OpenPartEncoder() const;
  void Submit();
  void Start(int64_t parts);
  void SplitShort();
  void WriteDone(bool wait_for_all);
  void Write(const Part& part);
  void Work();
  void Encode(Part& part, Codec& kept);
  [[noreturn]] void Fail(const std::string& what) const { file_.Fail(what); }
  template <typename F>
  void Guard(F&& f) {
    try {
      f();
    } catch (const EncodeError& e) {
      Fail(e.what);
    }
  }

  EncoderSettings settings_;
  Recipe recipe_;
  OutputFile file_;
  AVRational time_base_{};
  int fd_ = -1;
  Io io_;
  Format format_;
  AVStream* stream_ = nullptr;
  std::vector<uint8_t> headers_;  // the encoders' global headers, the same for every part
  int64_t last_dts_ = INT64_MIN;

  // The part being gathered, and those given to the encoders, in order.
  std::unique_ptr<Part> gathering_;
  std::shared_ptr<const Picture> last_picture_;
  int part_frames_ = 1;
  EncoderCosts costs_;
  int cpus_ = 1;        // the processors, or the threads asked for
  int64_t budget_ = 0;  // the memory the encoders may take
  EncoderPlan spread_;  // the encoders and threads, chosen when the first parts are known
  bool started_ = false;
  std::vector<std::unique_ptr<Part>> held_;  // parts gathered before the encoders start
  std::deque<std::unique_ptr<Part>> parts_;
  std::size_t most_parts_ = 1;

  std::mutex mutex_;
  std::condition_variable work_ready_, part_done_;
  std::deque<Part*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

VideoWriter::VideoWriter(const EncoderSettings& settings, const std::string& target, bool overwrite)
    : settings_(settings), recipe_(RecipeFor(settings.kind)), file_(target, overwrite) {
  av_log_set_level(AV_LOG_ERROR);
  const AVRational rate{static_cast<int>(settings.rate.num), static_cast<int>(settings.rate.den)};
  time_base_ = av_inv_q(rate);
  part_frames_ = std::max(1, static_cast<int>(std::lround(recipe_.part_seconds * settings.rate.num /
                                                          settings.rate.den)));
  fd_ = file_.fd();
  // The MP4 muxer reads back what it wrote to move its index to the front: from the
  // temporary file, by its name. To a pipe an MP4 goes in fragments instead.
  const std::string url = file_.seekable() ? "file:" + file_.path() : "pipe:";

  Guard([&] {
    AVFormatContext* format = nullptr;
    Check(avformat_alloc_output_context2(&format, nullptr, recipe_.muxer, url.c_str()), "muxer");
    format_.reset(format);
    // One encoder made here says what the stream is; the parts' encoders are the same.
    Codec model = OpenEncoder();
    if (model->extradata)
      headers_.assign(model->extradata, model->extradata + model->extradata_size);
    stream_ = avformat_new_stream(format_.get(), nullptr);
    if (!stream_) throw EncodeError{"out of memory"};
    Check(avcodec_parameters_from_context(stream_->codecpar, model.get()), "stream");
    stream_->time_base = time_base_;
    stream_->avg_frame_rate = rate;
    stream_->r_frame_rate = rate;
    stream_->sample_aspect_ratio = AVRational{settings.place.sar_num, settings.place.sar_den};

    AddChapters(format_.get(), settings.chapters);

    constexpr int kIoBuffer = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    if (!buffer) throw EncodeError{"out of memory"};
    io_.reset(avio_alloc_context(buffer, kIoBuffer, 1, &fd_, nullptr, WriteToFd,
                                 file_.seekable() ? SeekFd : nullptr));
    if (!io_) {
      av_free(buffer);
      throw EncodeError{"out of memory"};
    }
    io_->seekable = file_.seekable() ? AVIO_SEEKABLE_NORMAL : 0;
    format_->pb = io_.get();
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* muxer_options = nullptr;
    // An MP4's index goes first, so that a browser can play it while it loads; one that goes
    // to a pipe, which cannot be sought, is written as fragments, each with its own index.
    if (settings.kind == EncoderKind::H264Mp4)
      av_dict_set(&muxer_options, "movflags",
                  file_.seekable() ? "+faststart" : "+frag_keyframe+empty_moov+default_base_moof",
                  0);
    const int header = avformat_write_header(format_.get(), &muxer_options);
    av_dict_free(&muxer_options);
    Check(header, "header");
  });

  // Up to as many parts as there may be encoders are held before any encoder starts (the run
  // makes them far faster than they are encoded): a recording that ends sooner is known whole
  // and is cut into shorter parts, so that all its encoders are busy.
  ::mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  costs_ =
      CostsOf(recipe_, settings_.place, settings_.crt_look, settings_.reduce_flashes, part_frames_);
  // Threads asked for by hand are spread as over that many processors, whatever they take.
  cpus_ = settings_.threads > 0 ? settings_.threads : UsableCpus();
  budget_ = settings_.threads > 0 ? INT64_MAX : RecordingBudget(UsableMemory());
  spread_ = PlanEncoders(costs_, cpus_, budget_, recipe_.most_workers);
  if (settings_.say_plan)
    Say(fmt::format("--threads {}: up to {} encoder{} of {} thread{} at once, about {} MB",
                    settings_.threads, spread_.encoders, spread_.encoders == 1 ? "" : "s",
                    spread_.threads, spread_.threads == 1 ? "" : "s",
                    (PlanBytes(costs_, spread_) + 5 * kMegabyte) / (10 * kMegabyte) * 10));
}

void VideoWriter::Start(int64_t parts) {
  started_ = true;
  spread_ = PlanEncoders(costs_, cpus_, budget_, parts);
  most_parts_ = static_cast<std::size_t>(spread_.encoders) + 1;
  for (int i = 0; i < spread_.encoders; ++i) workers_.emplace_back([this] { Work(); });
  std::vector<std::unique_ptr<Part>> held = std::move(held_);
  held_.clear();
  for (std::unique_ptr<Part>& part : held) {
    gathering_ = std::move(part);
    Submit();
  }
}

// The whole recording is held: cut it into parts as short as a part may be, no more of them
// than there may be encoders at once.
void VideoWriter::SplitShort() {
  const int64_t start = held_.empty() ? 0 : held_.front()->first;
  std::vector<std::shared_ptr<const Picture>> pictures;
  for (std::unique_ptr<Part>& part : held_)
    pictures.insert(pictures.end(), part->pictures.begin(), part->pictures.end());
  held_.clear();
  const int64_t frames = static_cast<int64_t>(pictures.size());
  const int64_t shortest = std::max<int64_t>(1, part_frames_ / kShortestPartDivisor);
  const int64_t parts = std::clamp<int64_t>(frames / shortest, 1, spread_.encoders);
  const int64_t each = (frames + parts - 1) / parts;
  for (int64_t first = 0; first < frames; first += each) {
    auto part = std::make_unique<Part>();
    part->first = start + first;
    const int64_t end = std::min(frames, first + each);
    part->pictures.assign(pictures.begin() + first, pictures.begin() + end);
    held_.push_back(std::move(part));
  }
  pictures.clear();
  Start(static_cast<int64_t>(held_.size()));
}

VideoWriter::~VideoWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : workers_) t.join();
}

Codec VideoWriter::OpenEncoder() const {
  const AVCodec* codec = avcodec_find_encoder_by_name(recipe_.encoder);
  if (!codec) throw EncodeError{fmt::format("this FFmpeg has no {} encoder", recipe_.encoder)};
  Codec c(avcodec_alloc_context3(codec));
  if (!c) throw EncodeError{"out of memory"};
  const Placement& place = settings_.place;
  c->width = place.width;
  c->height = place.height;
  c->pix_fmt = recipe_.pixels;
  c->time_base = time_base_;
  c->framerate = av_inv_q(time_base_);
  c->sample_aspect_ratio = AVRational{place.sar_num, place.sar_den};
  c->thread_count = spread_.threads;
  if (settings_.kind == EncoderKind::Ffv1Mkv) {
    // Every frame on its own, in RGB exactly as the monitor showed it (sRGB).
    c->gop_size = 1;
    c->colorspace = AVCOL_SPC_RGB;
    c->color_range = AVCOL_RANGE_JPEG;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_IEC61966_2_1;
  } else {
    // A key frame starts every part. The colours are converted with BT.601's matrix into
    // limited range; the primaries are sRGB's (the same as BT.709's), so players show the
    // colours of the monitor.
    c->gop_size = part_frames_;
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_range = AVCOL_RANGE_MPEG;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
  }
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  for (const Option& o : recipe_.options)
    if (o.key) av_dict_set(&options, o.key, o.value, 0);
  const int opened = avcodec_open2(c.get(), codec, &options);
  av_dict_free(&options);
  Check(opened, recipe_.encoder);
  return c;
}

void VideoWriter::Add(const RecordedFrame& frame) {
  if (!gathering_) {
    gathering_ = std::make_unique<Part>();
    gathering_->first = frame.index;
  }
  // A frame the same as the one before shares its picture (and so its encoding work).
  if (!last_picture_ ||
      (!frame.repeat &&
       (frame.pixels || !last_picture_->pixels.empty() ||
        std::memcmp(last_picture_->indices.data(), frame.indices, kScreenBytes) != 0 ||
        std::memcmp(last_picture_->palette.data(), frame.palette, kPaletteBytes) != 0))) {
    auto picture = std::make_shared<Picture>();
    std::memcpy(picture->indices.data(), frame.indices, kScreenBytes);
    std::memcpy(picture->palette.data(), frame.palette, kPaletteBytes);
    if (frame.pixels) picture->pixels.assign(frame.pixels, frame.pixels + kScreenBytes);
    last_picture_ = std::move(picture);
  }
  gathering_->pictures.push_back(last_picture_);
  if (static_cast<int>(gathering_->pictures.size()) == part_frames_) Submit();
}

void VideoWriter::Submit() {
  if (!started_) {
    held_.push_back(std::move(gathering_));
    if (static_cast<int>(held_.size()) >= spread_.encoders) Start(recipe_.most_workers);
    return;
  }
  Part* part = gathering_.get();
  {
    std::lock_guard lock(mutex_);
    parts_.push_back(std::move(gathering_));
    queue_.push_back(part);
  }
  work_ready_.notify_one();
  WriteDone(false);
}

void VideoWriter::WriteDone(bool wait_for_all) {
  for (;;) {
    std::unique_ptr<Part> part;
    {
      std::unique_lock lock(mutex_);
      if (parts_.empty()) return;
      // Wait only when too many parts are on their way (or for the last ones).
      if (!parts_.front()->done) {
        if (!wait_for_all && parts_.size() < most_parts_) return;
        part_done_.wait(lock, [&] { return parts_.front()->done; });
      }
      part = std::move(parts_.front());
      parts_.pop_front();
    }
    if (!part->error.empty()) Fail(part->error);
    Guard([&] { Write(*part); });
  }
}

void VideoWriter::Write(const Part& part) {
  for (AVPacket* packet : part.packets) {
    if (packet->dts <= last_dts_) throw EncodeError{"the parts of the stream do not join"};
    last_dts_ = packet->dts;
    packet->duration = 1;  // every frame lasts one period of the rate
    av_packet_rescale_ts(packet, time_base_, stream_->time_base);
    packet->stream_index = stream_->index;
    Check(av_write_frame(format_.get(), packet), "write");
  }
}

void VideoWriter::Work() {
  // FFV1's frames stand alone, so one encoder makes all of this thread's parts: opening one
  // costs more than a part at large sizes (it clears its packet buffer, 148 bytes a pixel).
  Codec kept;
  for (;;) {
    Part* part;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      part = queue_.front();
      queue_.pop_front();
    }
    try {
      Encode(*part, kept);
    } catch (const EncodeError& e) {
      part->error = e.what;
      kept.reset();
    } catch (const std::exception& e) {
      part->error = e.what();
      kept.reset();
    }
    {
      std::lock_guard lock(mutex_);
      part->done = true;
    }
    part_done_.notify_all();
  }
}

Codec VideoWriter::OpenPartEncoder() const {
  Codec codec = OpenEncoder();
  if (!std::equal(headers_.begin(), headers_.end(), codec->extradata,
                  codec->extradata + codec->extradata_size))
    throw EncodeError{"the encoders disagree on the stream's headers"};
  return codec;
}

void VideoWriter::Encode(Part& part, Codec& kept) {
  const bool stand_alone = settings_.kind == EncoderKind::Ffv1Mkv;
  Codec own;
  if (stand_alone && !kept) kept = OpenPartEncoder();
  if (!stand_alone) own = OpenPartEncoder();
  AVCodecContext* const codec = stand_alone ? kept.get() : own.get();
  const Placement& place = settings_.place;
  const bool yuv = recipe_.pixels == AV_PIX_FMT_YUV420P;
  // A frame with black bars, drawn into where the picture goes.
  auto black_frame = [&] {
    FramePtr f(av_frame_alloc());
    if (!f) throw EncodeError{"out of memory"};
    f->format = recipe_.pixels;
    f->width = place.width;
    f->height = place.height;
    f->sample_aspect_ratio = AVRational{place.sar_num, place.sar_den};
    Check(av_frame_get_buffer(f.get(), 0), "frame");
    for (int plane = 0; plane < (yuv ? 3 : 1); ++plane) {
      const int rows = plane == 0 ? f->height : f->height / 2;
      std::memset(f->data[plane],
                  !yuv         ? 0
                  : plane == 0 ? 16
                               : 128,
                  static_cast<std::size_t>(f->linesize[plane]) * rows);
    }
    return f;
  };
  // An encoder that keeps the frame it was sent until the next (FFV1) gets the other of two
  // frames to draw into, rather than a copy of the one it holds made for every picture.
  std::array<FramePtr, 2> frames{black_frame(), nullptr};
  int drawing = 0;
  // The frames of the run are kept as indices and a palette until their encoder takes them,
  // so that the parts waiting take little memory; each encoder draws its own pictures.
  std::optional<SharpYuvScaler> sharp;
  std::optional<NearestScaler> nearest;
  std::optional<CrtLook> look;
  std::vector<uint32_t> drawn;  // the look's picture, for Y'CbCr
  if (settings_.crt_look) {
    look.emplace(place.w, place.h);
    if (yuv) drawn.resize(static_cast<std::size_t>(place.w) * place.h);
  } else if (yuv) {
    sharp.emplace(place);
  } else {
    nearest.emplace(place);
  }

  auto receive = [&] {
    for (;;) {
      AVPacket* packet = av_packet_alloc();
      if (!packet) throw EncodeError{"out of memory"};
      const int received = avcodec_receive_packet(codec, packet);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
        av_packet_free(&packet);
        return;
      }
      part.packets.push_back(packet);
      Check(received, "encode");
    }
  };
  const Picture* shown = nullptr;
  // The planes the sharp scaler drew into last: a frame still holding them is drawn again only
  // where its picture changed.
  const uint8_t* sharp_drawn = nullptr;
  for (std::size_t i = 0; i < part.pictures.size(); ++i) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    const Picture* picture = part.pictures[i].get();
    const int64_t index = part.first + static_cast<int64_t>(i);
    if (picture == shown && settings_.kind == EncoderKind::Ffv1Mkv && !part.packets.empty()) {
      // Each FFV1 frame stands alone: the same picture encodes to the same bytes.
      AVPacket* copy = av_packet_clone(part.packets.back());
      if (!copy) throw EncodeError{"out of memory"};
      copy->pts = copy->dts = index;
      part.packets.push_back(copy);
      part.pictures[i].reset();
      continue;
    }
    if (picture != shown) {
      if (!av_frame_is_writable(frames[drawing].get())) {
        drawing ^= 1;
        if (!frames[drawing]) frames[drawing] = black_frame();
      }
      Check(av_frame_make_writable(frames[drawing].get()), "frame");
      AVFrame* const frame = frames[drawing].get();
      if (look && yuv) {
        look->Draw(picture->indices.data(), picture->palette.data(), drawn.data(), place.w);
        uint8_t* const planes[3] = {
            frame->data[0] + static_cast<std::ptrdiff_t>(place.y) * frame->linesize[0] + place.x,
            frame->data[1] + static_cast<std::ptrdiff_t>(place.y / 2) * frame->linesize[1] +
                place.x / 2,
            frame->data[2] + static_cast<std::ptrdiff_t>(place.y / 2) * frame->linesize[2] +
                place.x / 2};
        XrgbToYuv420(drawn.data(), place.w, place.h, place.w, planes, frame->linesize);
      } else if (look) {
        // BGR0 in memory is XRGB as a 32-bit word on a little-endian machine.
        const int stride = frame->linesize[0] / 4;
        look->Draw(picture->indices.data(), picture->palette.data(),
                   reinterpret_cast<uint32_t*>(frame->data[0]) +
                       static_cast<std::ptrdiff_t>(place.y) * stride + place.x,
                   stride);
      } else if (sharp) {
        sharp->Scale(picture->indices.data(), picture->palette.data(), frame->data, frame->linesize,
                     picture->pixels.empty() ? nullptr : picture->pixels.data(),
                     frame->data[0] == sharp_drawn);
        sharp_drawn = frame->data[0];
      } else if (!picture->pixels.empty()) {
        nearest->ScaleXrgb(picture->pixels.data(), reinterpret_cast<uint32_t*>(frame->data[0]),
                           frame->linesize[0] / 4);
      } else {
        nearest->ScalePixels(picture->indices.data(), PackedPalette(picture->palette.data()),
                             reinterpret_cast<uint32_t*>(frame->data[0]), frame->linesize[0] / 4);
      }
      shown = picture;
    }
    AVFrame* const frame = frames[drawing].get();
    frame->pts = index;
    Check(avcodec_send_frame(codec, frame), "encode");
    receive();
    // The picture is in the encoder now: its memory goes back as the part is made, not when it
    // is written (a picture shown on is still held by the frames after it).
    part.pictures[i].reset();
  }
  if (stand_alone) {
    // The encoder goes on to the next part: each frame sent must have come out already.
    if (part.packets.size() != part.pictures.size())
      throw EncodeError{"the encoder held frames back"};
    return;
  }
  Check(avcodec_send_frame(codec, nullptr), "encode");
  receive();
}

void VideoWriter::Finish(Ticks) {
  if (gathering_) {
    if (started_) {
      Submit();
    } else {
      held_.push_back(std::move(gathering_));
    }
  }
  if (!started_) SplitShort();
  WriteDone(true);
  Guard([&] {
    Check(av_write_trailer(format_.get()), "write");
    avio_flush(format_->pb);
    Check(format_->pb->error, "write");
  });
  file_.Close();
}

}  // namespace

std::unique_ptr<FrameWriter> MakeEncoderWriter(const EncoderSettings& settings,
                                               const std::string& target, bool overwrite) {
  return std::make_unique<VideoWriter>(settings, target, overwrite);
}

}  // namespace tatitati
