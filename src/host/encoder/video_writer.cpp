#include "host/encoder/video_writer.h"

#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "host/common/host_error.h"
#include "host/encoder/ffmpeg.h"
#include "host/encoder/frame_drawing.h"
#include "host/encoder/muxer.h"
#include "host/encoder/part.h"
#include "host/encoder/pool.h"
#include "host/encoder/recipe.h"
#include "host/output/output_file.h"
#include "host/record/encoder_plan.h"
#include "run/program.h"

namespace tatitati {
namespace {

// The encoders' frame buffers are mapped for each and given back when it closes: with glibc's
// sliding threshold they would stay in the threads' heaps, one encoder's worth after another.
constexpr int kMmapThreshold = 128 * 1024;
// A recording that ends before its encoders start is cut into parts down to this fraction of
// a part's length.
constexpr int kShortestPartDivisor = 4;

class VideoWriter final : public FrameWriter {
 public:
  VideoWriter(const EncoderSettings& settings, const std::string& target, bool overwrite);

  void Add(const RecordedFrame& frame) override;
  void Finish(Ticks length) override;
  void Commit() override { file_.Commit(); }

 private:
  Codec OpenEncoder(bool global_headers, const EncoderPlan& plan) const;
  Codec OpenPartEncoder() const;
  EncoderPlan PlanSpread();
  EncoderPlan PlanWithin(int64_t parts) const;
  void Submit();
  void Start(int64_t parts);
  void SplitShort();
  void WriteDone(bool wait_for_all);
  void Encode(Part& part, Codec& kept);
  static void Receive(AVCodecContext* codec, Part& part, PacketPtr& spare);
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
  const Recipe& recipe_;
  int part_frames_ = 1;
  EncoderCosts costs_;
  int cpus_ = 1;        // the processors, or the threads asked for
  int64_t budget_ = 0;  // the memory the encoders may take
  MemoryRoom room_;     // and the most they can
  bool started_ = false;
  // One encoder makes every part, one stream from the first frame to the last: it is opened
  // once (a large one's opening costs as much as a part) and never waits for its lookahead to
  // drain between parts.
  bool goes_on_ = false;
  // The encoders and threads: planned before the file is made (a plan that cannot fit is
  // refused there), again when the first parts are known.
  EncoderPlan spread_;
  OutputFile file_;
  AVRational time_base_{};
  std::optional<Muxer> muxer_;

  // The part being gathered, and the pictures shared by frames that show the same.
  std::unique_ptr<Part> gathering_;
  std::shared_ptr<const Picture> last_picture_;
  std::vector<std::unique_ptr<Part>> held_;  // parts gathered before the encoders start
  // Last, so that its workers stop before what they use goes.
  std::unique_ptr<PartPool> pool_;
};

int PartFrames(const Recipe& recipe, FrameRate rate) {
  return std::max(1, static_cast<int>(std::lround(recipe.part_seconds * rate.num / rate.den)));
}

VideoWriter::VideoWriter(const EncoderSettings& settings, const std::string& target, bool overwrite)
    : settings_(settings),
      recipe_(RecipeFor(settings.kind)),
      part_frames_(PartFrames(recipe_, settings.rate)),
      costs_(CostsOf(recipe_, settings_, part_frames_)),
      spread_(PlanSpread()),
      file_(target, overwrite) {
  av_log_set_level(AV_LOG_ERROR);
  time_base_ = av_inv_q(
      AVRational{static_cast<int>(settings.rate.num), static_cast<int>(settings.rate.den)});
  // One encoder made here says what the stream is; the parts' encoders are the same, whatever
  // their threads.
  Guard([&] {
    muxer_.emplace(settings_, recipe_.muxer, file_, [&](bool global_headers) {
      return OpenEncoder(global_headers,
                         {.sliced = spread_.sliced, .lookahead = spread_.lookahead});
    });
  });
}

// The plan for the processors within the budget and the room there is, the threads fewer
// until it fits both (at least one encoder of one thread).
EncoderPlan VideoWriter::PlanWithin(int64_t parts) const {
  if (settings_.threads > 0) {
    // Threads asked for by hand are spread as over that many processors, whatever they take:
    // the same file on any machine, or none. (A plan for the parts there are fits wherever
    // the first did, but for a few parts' threads: those are left out.)
    EncoderPlan plan = PlanEncoders(costs_, cpus_, INT64_MAX, parts);
    for (int n = cpus_ - 1; n >= 1 && started_ && !PlanFits(costs_, plan, room_); --n)
      plan = PlanEncoders(costs_, n, INT64_MAX, parts);
    return plan;
  }
  EncoderPlan plan = PlanEncoders(costs_, cpus_, budget_, parts);
  for (int n = cpus_ - 1; n >= 1 && !PlanFits(costs_, plan, room_); --n)
    plan = PlanEncoders(costs_, n, budget_, parts);
  return plan;
}

std::string Megabytes(int64_t bytes) {
  return FormatCount((bytes + 5 * kMegabyte) / (10 * kMegabyte) * 10) + " MB";
}

// Up to as many parts as there may be encoders are held before any encoder starts (the run
// makes them far faster than they are encoded): a recording that ends sooner is known whole
// and is cut into shorter parts, so that all its encoders are busy. A plan that the memory
// cannot hold is refused here, before any file is made, with what it takes and what fits.
EncoderPlan VideoWriter::PlanSpread() {
  ::mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  cpus_ = settings_.threads > 0 ? settings_.threads : UsableCpus();
  room_ = RoomNow();
  budget_ = std::min(RecordingBudget(UsableMemory()), room_.resident);
  const EncoderPlan plan = PlanWithin(recipe_.most_workers);
  const Placement& place = settings_.place;
  const std::string what =
      fmt::format("{} at {}x{}", recipe_.muxer == std::string("matroska") ? "mkv" : recipe_.muxer,
                  place.width, place.height);
  if (!PlanFits(costs_, plan, room_)) {
    const bool address = PlanAddressSpace(costs_, plan) > room_.address_space;
    const std::string limit =
        address ? fmt::format("the {} the address-space limit (ulimit -v) leaves",
                              Megabytes(room_.address_space))
                : fmt::format("the {} of {}", Megabytes(room_.resident), room_.resident_limit);
    const std::string takes =
        address ? fmt::format("maps about {}", Megabytes(PlanAddressSpace(costs_, plan)))
                : fmt::format("takes about {}", Megabytes(PlanBytes(costs_, plan)));
    if (settings_.threads > 1 || plan.encoders > 1 || plan.threads > 1) {
      const int fits = MostThreadsThatFit(costs_, cpus_, recipe_.most_workers, room_);
      throw HostError(fmt::format("--threads {}: the {} {}, more than {}; {}", cpus_, what, takes,
                                  limit,
                                  fits ? fmt::format("--threads {} fits", fits) : "none fits"));
    }
    throw HostError(
        fmt::format("the {} {} with one encoder of one thread, more than {}", what, takes, limit));
  }
  const int64_t least = PlanBytes(costs_, {.lookahead = plan.lookahead});
  if (settings_.threads == 0 && least > budget_ && !settings_.quiet)
    Say(fmt::format(
        "the {} takes about {} with one encoder of one thread, more than the budget "
        "of {} (the smaller of 600 MB and 5 % of memory); recording so{}",
        what, Megabytes(least), Megabytes(budget_),
        plan.threads == 1
            ? ""
            : fmt::format(", with {} {}threads, about {}", plan.threads,
                          plan.sliced ? "slice " : "", Megabytes(PlanBytes(costs_, plan)))));
  if (settings_.say_plan)
    Say(fmt::format("--threads {}: up to {} encoder{} of {} {}thread{} at once, about {}",
                    settings_.threads, plan.encoders, plan.encoders == 1 ? "" : "s", plan.threads,
                    plan.sliced ? "slice " : "", plan.threads == 1 ? "" : "s",
                    Megabytes(PlanBytes(costs_, plan))));
  return plan;
}

void VideoWriter::Start(int64_t parts) {
  started_ = true;
  spread_ = PlanWithin(parts);
  // With threads asked for by hand, as the plan for the threads asked (a machine with less
  // room may take fewer encoders, and makes the same stream).
  const int encoders = settings_.threads > 0
                           ? PlanEncoders(costs_, cpus_, INT64_MAX, parts).encoders
                           : spread_.encoders;
  goes_on_ = encoders == 1 && settings_.kind != EncoderKind::Ffv1Mkv;
  pool_ =
      std::make_unique<PartPool>(spread_.encoders, static_cast<std::size_t>(spread_.encoders) + 1,
                                 [this](Part& part, Codec& kept) { Encode(part, kept); });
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
  if (!held_.empty()) held_.back()->last = true;
  Start(static_cast<int64_t>(held_.size()));
}

Codec VideoWriter::OpenEncoder(bool global_headers, const EncoderPlan& plan) const {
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
  c->thread_count = plan.threads;
  if (settings_.kind == EncoderKind::Ffv1Mkv) {
    // Every frame on its own, in RGB exactly as the monitor showed it (sRGB).
    c->gop_size = 1;
    c->colorspace = AVCOL_SPC_RGB;
    c->color_range = AVCOL_RANGE_JPEG;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_IEC61966_2_1;
  } else {
    // A key frame starts every part (and comes at least as often in the stream of an encoder
    // that goes on from part to part). The colours are converted with BT.601's matrix into
    // limited range; the primaries are sRGB's (the same as BT.709's), so players show the
    // colours of the monitor.
    c->gop_size = part_frames_;
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_range = AVCOL_RANGE_MPEG;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
  }
  if (global_headers) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  for (const Option& o : recipe_.options)
    if (o.key) av_dict_set(&options, o.key, o.value, 0);
  if (plan.sliced) av_dict_set(&options, recipe_.slice_option.key, recipe_.slice_option.value, 0);
  if (plan.lookahead >= 0)
    av_dict_set(&options, recipe_.lookahead_option, std::to_string(plan.lookahead).c_str(), 0);
  const int opened = avcodec_open2(c.get(), codec, &options);
  av_dict_free(&options);
  Check(opened, recipe_.encoder);
  return c;
}

Codec VideoWriter::OpenPartEncoder() const {
  Codec codec = OpenEncoder(muxer_->global_headers(), spread_);
  const std::vector<uint8_t>& headers = muxer_->headers();
  if (!std::equal(headers.begin(), headers.end(), codec->extradata,
                  codec->extradata + codec->extradata_size))
    throw EncodeError{"the encoders disagree on the stream's headers"};
  return codec;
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
  pool_->Submit(std::move(gathering_));
  WriteDone(false);
}

void VideoWriter::WriteDone(bool wait_for_all) {
  while (const std::unique_ptr<Part> part = pool_->TakeDone(wait_for_all)) {
    if (!part->error.empty()) Fail(part->error);
    Guard([&] { muxer_->Write(part->packets); });
  }
}

// The packets the encoder has ready, into the part; `spare` is the packet to receive into.
void VideoWriter::Receive(AVCodecContext* codec, Part& part, PacketPtr& spare) {
  for (;;) {
    if (!spare) spare.reset(av_packet_alloc());
    if (!spare) throw EncodeError{"out of memory"};
    const int received = avcodec_receive_packet(codec, spare.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    Check(received, "encode");
    part.packets.push_back(spare.release());
  }
}

// Makes one part on a worker's thread. FFV1's frames stand alone, so one encoder (`kept`)
// makes all of a thread's parts: opening one costs more than a part at large sizes (it clears
// its packet buffer, 148 bytes a pixel). So does the one encoder that goes on from part to part.
void VideoWriter::Encode(Part& part, Codec& kept) {
  const bool stand_alone = settings_.kind == EncoderKind::Ffv1Mkv;
  const bool keep = stand_alone || goes_on_;
  if (part.pictures.empty() && !kept) return;
  Codec own;
  if (keep && !kept) kept = OpenPartEncoder();
  if (!keep) own = OpenPartEncoder();
  AVCodecContext* const codec = keep ? kept.get() : own.get();
  FrameDrawer drawer(settings_, recipe_.pixels);
  PacketPtr spare;
  const Picture* shown = nullptr;
  AVFrame* frame = nullptr;
  for (std::size_t i = 0; i < part.pictures.size(); ++i) {
    if (pool_->Stopping()) return;
    const Picture* picture = part.pictures[i].get();
    const int64_t index = part.first + static_cast<int64_t>(i);
    if (picture == shown && stand_alone && !part.packets.empty()) {
      // Each FFV1 frame stands alone: the same picture encodes to the same bytes.
      AVPacket* copy = av_packet_clone(part.packets.back());
      if (!copy) throw EncodeError{"out of memory"};
      copy->pts = copy->dts = index;
      part.packets.push_back(copy);
      part.pictures[i].reset();
      continue;
    }
    if (picture != shown) frame = drawer.Draw(*picture);
    shown = picture;
    frame->pts = index;
    Check(avcodec_send_frame(codec, frame), "encode");
    Receive(codec, part, spare);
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
  if (goes_on_ && !part.last) return;
  Check(avcodec_send_frame(codec, nullptr), "encode");
  Receive(codec, part, spare);
  if (goes_on_) kept.reset();
}

void VideoWriter::Finish(Ticks) {
  // The last part ends the stream; where the recording ended with a part, an empty one does.
  if (started_ && !gathering_) gathering_ = std::make_unique<Part>();
  if (gathering_) {
    gathering_->last = true;
    if (started_) {
      Submit();
    } else {
      held_.push_back(std::move(gathering_));
    }
  }
  if (!started_) SplitShort();
  WriteDone(true);
  Guard([&] { muxer_->Finish(); });
  file_.Close();
}

}  // namespace

std::unique_ptr<FrameWriter> NewVideoWriter(const EncoderSettings& settings,
                                            const std::string& target, bool overwrite) {
  return std::make_unique<VideoWriter>(settings, target, overwrite);
}

}  // namespace tatitati
