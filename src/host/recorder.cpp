/*
 * Records a run into a file, from checking the options to committing the result.
 * CheckRecordOptions has to succeed before Record, which takes the format from the path without
 * testing for an unknown one. Record plays the run through RunIntro with a RecordingSink, which
 * passes frames to the Timeline; that hands them at a steady rate to the FrameWriter. After the
 * run come Timeline::End, Finish and Commit, in that order, and an interrupt noticed before Commit
 * returns without it. RunLength may play the run a second time, on its own thread, to find the
 * total for the progress line.
 */
#include "host/recorder.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <memory>
#include <thread>

#include "host/app.h"
#include "host/host_error.h"
#include "host/progress.h"
#include "host/record_gif.h"
#include "host/record_interrupt.h"
#include "host/record_png.h"
#include "host/record_timeline.h"
#include "host/record_video.h"

namespace tatitati {
namespace {

constexpr int kUsageError = 2;

struct KnownFormat {
  const char* extension;
  RecordFormat format;
};
// The extensions must be in lower case, since RecordFormatOf lowers the path's before comparing.
// Error messages list them in this order.
constexpr KnownFormat kFormats[] = {{".mp4", RecordFormat::Mp4},
                                    {".mkv", RecordFormat::Mkv},
                                    {".webm", RecordFormat::Webm},
                                    {".gif", RecordFormat::Gif},
                                    {".png", RecordFormat::Png}};

std::string KnownExtensions() {
  std::string list;
  for (const KnownFormat& f : kFormats)
    list += fmt::format("{}{}", list.empty() ? "" : ", ", f.extension);
  return list;
}

int UsageError(const std::string& message) {
  fmt::print(stderr, "tatitati: {}\nRun with --help for more information.\n", message);
  return kUsageError;
}

// The size of a recording when --size does not say: 4:3 (or square pixels) for a video and a
// GIF, the native 320 x 200 for the exact formats.
Size DefaultSize(RecordFormat format, Aspect aspect) {
  const bool vga = aspect == Aspect::Vga;
  switch (format) {
    case RecordFormat::Mp4:
    case RecordFormat::Webm:
      return vga ? Size{960, 720} : Size{960, 600};
    case RecordFormat::Gif:
      return vga ? Size{640, 480} : Size{640, 400};
    case RecordFormat::Mkv:
    case RecordFormat::Png:
      break;
  }
  return Size{kScreenWidth, kScreenHeight};
}

// These formats store one colour sample for each 2 x 2 block of pixels, hence the even sizes that
// CheckRecordOptions asks for.
bool HalfResolutionColour(RecordFormat format) {
  return format == RecordFormat::Mp4 || format == RecordFormat::Webm;
}

// A GIF is capped at kGifMaxFps and uses it when no rate is given; the other formats then use the
// VGA's own refresh.
FrameRate RateFor(RecordFormat format, std::optional<int> fps) {
  if (format == RecordFormat::Gif)
    return FrameRate{std::min(fps.value_or(kGifMaxFps), kGifMaxFps), 1};
  if (fps) return FrameRate{*fps, 1};
  return kNativeFrameRate;
}

// The length of the whole run, found by playing it unseen on a thread of its own while the
// recording goes on; only for the progress line.
class RunLength final : FrameSink {
 public:
  // Just these settings are copied, so a start or stop time in `setup` does not reach the unseen
  // run. The thread holds `this`, so the object must stay where it was built; Record constructs it
  // in place inside the optional.
  explicit RunLength(const RunSetup& setup) {
    RunSetup unseen;
    unseen.profile = setup.profile;
    unseen.free_memory_bytes = setup.free_memory_bytes;
    unseen.sink = this;
    thread_ = std::thread([this, unseen] {
      const RunResult result = RunIntro(unseen);
      // A cancelled run says nothing about the full length, so end_ stays at -1, which end()
      // reports as unknown.
      if (!result.stopped) end_ = result.end_time;
    });
  }
  ~RunLength() override {
    // The flag is read at each frame of the unseen run, so the join waits until its next frame or
    // its end, not for the whole run.
    cancel_ = true;
    thread_.join();
  }
  std::optional<Ticks> end() const {
    // Read once into a local, so that the value tested is the value returned even if the thread
    // stores the length in between.
    const Ticks end = end_;
    if (end < 0) return std::nullopt;
    return end;
  }

 private:
  void ShowFrame(const Frame& frame) override {
    if (cancel_) throw RunStopped{frame.time};
  }
  std::atomic<bool> cancel_ = false;
  std::atomic<Ticks> end_ = -1;
  std::thread thread_;
};

// Hands the run's frames to the timeline, keeps the progress line going, and ends the run
// when the user interrupts or the writer has what it wants.
class RecordingSink final : public FrameSink {
 public:
  RecordingSink(Timeline& timeline, FrameWriter& writer, Progress& progress,
                const InterruptFlag& interrupt, std::optional<Ticks> end, const RunLength* length)
      : timeline_(timeline),
        writer_(writer),
        progress_(progress),
        interrupt_(interrupt),
        end_(end),
        length_(length) {}

  void ShowFrame(const Frame& frame) override {
    if (interrupt_.raised()) throw RunStopped{frame.time};
    timeline_.Offer(frame);
    // Asked after Offer, because Offer is what can complete the writer: a single PNG is done with
    // its first frame, and the rest of the run need not be played.
    if (writer_.Done()) throw RunStopped{frame.time};
    if (progress_.shown() && timeline_.started()) {
      if (!progress_.has_total()) {
        // The other thread may not have finished yet, so this is asked again at each frame until
        // it has. The total counts from the recording's start: a run that ends at 100 s, recorded
        // from 30 s, gives 70 s.
        if (!end_ && length_) end_ = length_->end();
        if (end_) progress_.SetTotal(*end_ - timeline_.start());
      }
      // A screen left before the requested start has a time earlier than start(), which would make
      // the progress negative.
      progress_.Update(std::max<Ticks>(0, frame.time - timeline_.start()), timeline_.frames());
    }
  }

 private:
  Timeline& timeline_;
  FrameWriter& writer_;
  Progress& progress_;
  const InterruptFlag& interrupt_;
  std::optional<Ticks> end_;
  const RunLength* length_;
};

std::unique_ptr<FrameWriter> MakeWriter(RecordFormat format, const Placement& place, FrameRate rate,
                                        const Options& o) {
  switch (format) {
    case RecordFormat::Mp4:
      return MakeVideoWriter({VideoKind::H264Mp4, place, rate}, o.record_path, o.force);
    case RecordFormat::Mkv:
      return MakeVideoWriter({VideoKind::Ffv1Mkv, place, rate}, o.record_path, o.force);
    case RecordFormat::Webm:
      return MakeVideoWriter({VideoKind::Vp9Webm, place, rate}, o.record_path, o.force);
    case RecordFormat::Gif:
      return MakeGifWriter(place, o.record_path, o.force);
    case RecordFormat::Png:
      break;
  }
  return MakePngWriter(place, o.record_path, o.force);
}

}  // namespace

// Compares without regard to case, so intro.MP4 is an MP4. A name that is nothing but .mp4 has no
// extension for std::filesystem and gives nullopt. The cast to unsigned char is needed because
// tolower is undefined for negative values other than EOF.
std::optional<RecordFormat> RecordFormatOf(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const KnownFormat& f : kFormats)
    if (extension == f.extension) return f.format;
  return std::nullopt;
}

int CheckRecordOptions(const Options& o) {
  const auto format = RecordFormatOf(o.record_path);
  if (!format)
    return UsageError(fmt::format("--record: '{}' is none of the kinds of file it can write ({})",
                                  o.record_path, KnownExtensions()));
  // Just a given size needs the test: the default sizes of these formats, 960 x 720 and 960 x 600,
  // are even.
  if (HalfResolutionColour(*format) && o.size && (o.size->width % 2 || o.size->height % 2))
    return UsageError(fmt::format("--size: a {} takes an even width and height",
                                  std::filesystem::path(o.record_path).extension().string()));
  if (*format == RecordFormat::Png) {
    try {
      // Called only for its exception; a name without a number is fine and means a single file.
      FrameFileName(o.record_path, 0);
    } catch (const HostError& e) {
      return UsageError(e.what());
    }
  }
  return 0;
}

int Record(const Options& o, const RunSetup& setup) {
  const RecordFormat format = *RecordFormatOf(o.record_path);
  const FrameRate rate = RateFor(format, o.fps);
  const Placement place =
      PlacePicture(o.size.value_or(DefaultSize(format, o.aspect)), o.aspect,
                   format != RecordFormat::Gif, HalfResolutionColour(format) ? 2 : 1);
  if (format == RecordFormat::Gif && o.fps && *o.fps > kGifMaxFps && !o.quiet)
    fmt::print(stderr, "tatitati: a GIF shows at most {} frames a second; recording {}\n",
               kGifMaxFps, kGifMaxFps);

  InterruptFlag interrupt;
  // Opens the file now: an existing one, a missing folder or no permission stops us here.
  const std::unique_ptr<FrameWriter> writer = MakeWriter(format, place, rate, o);
  Progress progress(std::filesystem::path(o.record_path).filename().string(), !o.quiet);
  std::optional<RunLength> length;
  // A stop time already gives the end, and a hidden progress line needs none, so the second run is
  // spared in both cases.
  if (progress.shown() && !setup.stop_at) length.emplace(setup);

  Timeline timeline(rate, setup.show_from.value_or(0), *writer);
  RecordingSink sink(timeline, *writer, progress, interrupt, setup.stop_at,
                     length ? &*length : nullptr);
  RunSetup run = setup;
  run.sink = &sink;
  run.show_from.reset();  // the timeline keeps the frame on screen at the start
  const RunResult result = RunIntro(run);

  auto interrupted = [&] {
    progress.Clear();
    fmt::print(stderr, "tatitati: interrupted; {} not written\n", o.record_path);
    return interrupt.exit_code();
  };
  if (interrupt.raised()) return interrupted();
  // A run ended by the requested stop time is recorded up to exactly that time, so its last screen
  // is held until then. If the writer was done first, the run stopped early for that reason, and
  // the time it reached counts.
  const Ticks end =
      result.stopped && setup.stop_at && !writer->Done() ? *setup.stop_at : result.end_time;
  // Has to come before the count of frames is tested: when the start lies after the last screen,
  // Offer only stores that screen, and its first recorded frame comes from here.
  timeline.End(end);
  if (timeline.frames() == 0) {
    // A run that failed by itself reports its own exit code; that nothing was recorded is then
    // only a consequence.
    if (result.exit_code != 0 && !result.stopped) return ExitCodeOf(result);
    throw HostError(
        fmt::format("nothing to record: the run ends at {:.3f} s, before --from", Seconds(end)));
  }
  const Ticks recorded = std::max<Ticks>(0, end - timeline.start());
  writer->Finish(recorded);
  // Asked again because an interrupt may arrive during Finish, and after Commit it would be too
  // late to leave the file unwritten.
  if (interrupt.raised()) return interrupted();
  writer->Commit();
  progress.Finish(recorded, timeline.frames());
  return ExitCodeOf(result);
}

}  // namespace tatitati
