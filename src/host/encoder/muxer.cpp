#include "host/encoder/muxer.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "host/output/output_file.h"

namespace tatitati {
namespace {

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

// The subtitles' style, as their encoders take it: an ASS script's header with one style. The
// encoders (mov_text, WebVTT) keep only what their format holds.
constexpr char kSubtitleHeader[] =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 384\r\nPlayResY: 288\r\n\r\n"
    "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0"
    "\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
    "Effect, Text\r\n";

constexpr AVRational kMilliseconds{1, 1000};

int64_t Milliseconds(Ticks t) {
  return t * 1000 / kTicksPerSecond;
}

}  // namespace

void Muxer::IoDeleter::operator()(AVIOContext* io) const {
  if (io) av_freep(&io->buffer);
  avio_context_free(&io);
}

Muxer::Muxer(const EncoderSettings& settings, const char* muxer, OutputFile& file,
             const std::function<Codec(bool global_headers)>& open_model)
    : fd_(file.fd()) {
  const AVRational rate{static_cast<int>(settings.rate.num), static_cast<int>(settings.rate.den)};
  time_base_ = av_inv_q(rate);
  // The MP4 muxer reads back what it wrote to move its index to the front: from the
  // temporary file, by its name. To a pipe an MP4 goes in fragments instead.
  const std::string url = file.seekable() ? "file:" + file.path() : "pipe:";
  AVFormatContext* format = nullptr;
  Check(avformat_alloc_output_context2(&format, nullptr, muxer, url.c_str()), "muxer");
  format_.reset(format);
  const Codec model = open_model(global_headers());
  if (model->extradata) headers_.assign(model->extradata, model->extradata + model->extradata_size);
  stream_ = avformat_new_stream(format_.get(), nullptr);
  if (!stream_) throw EncodeError{"out of memory"};
  Check(avcodec_parameters_from_context(stream_->codecpar, model.get()), "stream");
  stream_->time_base = time_base_;
  stream_->avg_frame_rate = rate;
  stream_->r_frame_rate = rate;
  stream_->sample_aspect_ratio = AVRational{settings.place.sar_num, settings.place.sar_den};
  AddChapters(format_.get(), settings.chapters);
  AddSubtitles(settings);
  OpenIo(file.seekable());
  // Without this, Matroska and WebM files carry random UIDs and the time they were made, and
  // every file FFmpeg's version: the same run then gives the same file, byte for byte.
  format_->flags |= AVFMT_FLAG_BITEXACT;

  AVDictionary* muxer_options = nullptr;
  // An MP4's index goes first, so that a browser can play it while it loads; one that goes
  // to a pipe, which cannot be sought, is written as fragments, each with its own index.
  if (settings.kind == EncoderKind::H264Mp4)
    av_dict_set(&muxer_options, "movflags",
                file.seekable() ? "+faststart" : "+frag_keyframe+empty_moov+default_base_moof", 0);
  const int header = avformat_write_header(format_.get(), &muxer_options);
  av_dict_free(&muxer_options);
  Check(header, "header");
}

Muxer::~Muxer() = default;

// A stream for each track, its cues encoded now: the encoders take each cue as an ASS event
// and give the format's packet (mov_text's length and text, WebVTT's cue text).
void Muxer::AddSubtitles(const EncoderSettings& settings) {
  const char* const name = settings.kind == EncoderKind::H264Mp4 ? "mov_text" : "webvtt";
  for (const SubtitleTrack& track : settings.subtitles) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) throw EncodeError{fmt::format("this FFmpeg has no {} encoder", name)};
    Codec c(avcodec_alloc_context3(codec));
    if (!c) throw EncodeError{"out of memory"};
    c->time_base = kMilliseconds;
    c->subtitle_header = reinterpret_cast<uint8_t*>(av_strdup(kSubtitleHeader));
    if (!c->subtitle_header) throw EncodeError{"out of memory"};
    c->subtitle_header_size = static_cast<int>(sizeof kSubtitleHeader - 1);
    if (global_headers()) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(c.get(), codec, nullptr), name);
    AVStream* stream = avformat_new_stream(format_.get(), nullptr);
    if (!stream) throw EncodeError{"out of memory"};
    Check(avcodec_parameters_from_context(stream->codecpar, c.get()), "subtitles");
    stream->time_base = kMilliseconds;
    Check(av_dict_set(&stream->metadata, "language", track.language.c_str(), 0), "subtitles");
    Check(av_dict_set(&stream->metadata, "title", track.title.c_str(), 0), "subtitles");
    std::vector<uint8_t> buffer(1 << 16);
    for (const Cue& cue : track.cues) {
      // ASS breaks a line with "\\N".
      std::string event = "0,0,Default,,0,0,0,,";
      for (const char ch : cue.text) event += ch == '\n' ? std::string("\\N") : std::string(1, ch);
      AVSubtitleRect rect{};
      rect.type = SUBTITLE_ASS;
      rect.ass = const_cast<char*>(event.c_str());
      AVSubtitleRect* rects[] = {&rect};
      AVSubtitle subtitle{};
      subtitle.num_rects = 1;
      subtitle.rects = rects;
      subtitle.pts =
          av_rescale_q(Milliseconds(cue.start), kMilliseconds, AVRational{1, AV_TIME_BASE});
      subtitle.end_display_time = static_cast<uint32_t>(Milliseconds(cue.end - cue.start));
      const int bytes = avcodec_encode_subtitle(c.get(), buffer.data(),
                                                static_cast<int>(buffer.size()), &subtitle);
      Check(bytes, name);
      PacketPtr packet(av_packet_alloc());
      if (!packet) throw EncodeError{"out of memory"};
      Check(av_new_packet(packet.get(), bytes), "subtitles");
      std::copy(buffer.begin(), buffer.begin() + bytes, packet->data);
      packet->pts = packet->dts = Milliseconds(cue.start);
      packet->duration = Milliseconds(cue.end) - Milliseconds(cue.start);
      packet->stream_index = stream->index;
      subtitle_packets_.push_back(std::move(packet));
    }
  }
}

bool Muxer::global_headers() const {
  return (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

void Muxer::OpenIo(bool seekable) {
  constexpr int kIoBuffer = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
  if (!buffer) throw EncodeError{"out of memory"};
  io_.reset(avio_alloc_context(buffer, kIoBuffer, 1, &fd_, nullptr, WriteToFd,
                               seekable ? SeekFd : nullptr));
  if (!io_) {
    av_free(buffer);
    throw EncodeError{"out of memory"};
  }
  io_->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  format_->pb = io_.get();
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
}

// The subtitles wait in the muxer until the picture reaches them (it writes every stream in
// order of time).
void Muxer::WriteSubtitles() {
  for (PacketPtr& packet : subtitle_packets_) {
    av_packet_rescale_ts(packet.get(), kMilliseconds,
                         format_->streams[packet->stream_index]->time_base);
    Check(av_interleaved_write_frame(format_.get(), packet.get()), "write");
  }
  subtitle_packets_.clear();
}

void Muxer::Write(const std::vector<AVPacket*>& packets) {
  WriteSubtitles();
  for (AVPacket* packet : packets) {
    if (packet->dts <= last_dts_) throw EncodeError{"the parts of the stream do not join"};
    last_dts_ = packet->dts;
    packet->duration = 1;  // every frame lasts one period of the rate
    av_packet_rescale_ts(packet, time_base_, stream_->time_base);
    packet->stream_index = stream_->index;
    Check(av_interleaved_write_frame(format_.get(), packet), "write");
  }
}

void Muxer::Finish() {
  WriteSubtitles();
  Check(av_write_trailer(format_.get()), "write");
  avio_flush(format_->pb);
  Check(format_->pb->error, "write");
}

}  // namespace tatitati
