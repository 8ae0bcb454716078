#include "host/record/recorder.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <memory>

#include "flash/flash_run.h"
#include "host/output/output_file.h"
#include "host/record/encoder.h"
#include "host/record/gif.h"
#include "host/record/interrupt.h"
#include "host/record/png_frames.h"
#include "host/record/progress.h"
#include "host/record/screenshot.h"
#include "host/record/timeline.h"
#include "look/crt_look.h"
#include "run/host_error.h"
#include "run/program.h"
#include "run/time_point.h"

namespace tatitati {
namespace {

struct KnownFormat {
  const char* extension;
  RecordFormat format;
};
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

// The size of a recording when --size does not say: 4:3 (or square pixels) for a video and a
// GIF, the native 320 x 200 for Matroska, a screenshot's size for PNG. With the crt look a video
// is 960 x 720 (960 x 600: the look's least, 3 rows a source row), which encodes as fast as the
// sharp picture; Matroska too.
Size DefaultSize(RecordFormat format, Aspect aspect, bool crt_look) {
  const bool vga = aspect == Aspect::Vga;
  if (crt_look && format == RecordFormat::Mkv) return vga ? Size{960, 720} : Size{960, 600};
  switch (format) {
    case RecordFormat::Mp4:
    case RecordFormat::Webm:
      return vga ? Size{960, 720} : Size{960, 600};
    case RecordFormat::Gif:
      return vga ? Size{640, 480} : Size{640, 400};
    case RecordFormat::Png: {
      // The picture people expect in any viewer (viewers ignore a PNG's pixel shape): each VGA
      // pixel a block of 5 x 6 (5 x 5), exact, the same as a screenshot.
      const Placement shot = ScreenshotPlacement(aspect);
      return {shot.width, shot.height};
    }
    case RecordFormat::Mkv:
      break;
  }
  return Size{kScreenWidth, kScreenHeight};
}

bool HalfResolutionColour(RecordFormat format) {
  return format == RecordFormat::Mp4 || format == RecordFormat::Webm;
}

FrameRate RateFor(RecordFormat format, std::optional<int> fps) {
  if (format == RecordFormat::Gif)
    return FrameRate{std::min(fps.value_or(kGifMaxFps), kGifMaxFps), 1};
  if (fps) return FrameRate{*fps, 1};
  return kNativeFrameRate;
}

// The whole run as one unseen play finds it before a recording (a small part of what the
// recording costs): where the scenes start, and when and how it ends.
struct RunOutline {
  SceneStarts scene_starts;
  Ticks end = 0;
  int exit_code = 0;
};

RunOutline OutlineRun(const RunSetup& setup) {
  struct Listener final : SceneListener {
    RunOutline outline;
    void SceneStarted(Scene scene, Ticks time) override {
      outline.scene_starts[static_cast<int>(scene)] = time;
    }
  } listener;
  RunSetup unseen;
  unseen.profile = setup.profile;
  unseen.free_memory_bytes = setup.free_memory_bytes;
  unseen.scenes = &listener;
  const RunResult result = RunIntro(unseen);
  listener.outline.end = result.end_time;
  listener.outline.exit_code = result.exit_code;
  return listener.outline;
}

// When a recording at `rate` of the run `outline` describes starts and ends, in the run's
// virtual time: as the timeline and Record below find them.
std::pair<Ticks, Ticks> RecordedSpan(const RunOutline& outline, const RunSetup& setup,
                                     FrameRate rate) {
  const Ticks start = std::max(setup.show_from.value_or(0), RetraceStart(0));
  if (setup.stop_at && *setup.stop_at < outline.end) return {start, *setup.stop_at};
  if (outline.exit_code != kExitLowMemory) return {start, outline.end};
  // The last screen, held from the first recorded frame that shows it.
  int64_t k = 0;
  while (start + RecordedFrameTime(rate, k) < outline.end) ++k;
  Ticks end = start + RecordedFrameTime(rate, k) + kLastScreenHold;
  if (setup.stop_at) end = std::min(end, *setup.stop_at);
  return {start, end};
}

// The scenes within the recorded span, from its start: a scene under way at the start begins
// its chapter there, and the last one ends with the recording. A chapter starts at the time of
// the first recorded frame that shows its scene's first frame (cut to the millisecond, MP4's
// unit for chapters, never after it), so that a player's jump to it, which shows the frame due
// at that time, shows the scene's first frame and not the one before.
std::vector<Chapter> ChaptersOf(const RunOutline& outline, Ticks start, Ticks end, FrameRate rate) {
  constexpr Ticks kTicksPerMs = kTicksPerSecond / 1000;
  const Ticks first = RetraceStart(FirstFrameAt(start));  // the recording's first frame
  auto at = [&](Ticks scene_start) -> Ticks {
    const Ticks shown = RetraceStart(FirstFrameAt(scene_start));
    if (shown <= first) return 0;
    int64_t k = (shown - first) * rate.num / (rate.den * kTicksPerSecond);
    while (k > 0 && first + RecordedFrameTime(rate, k - 1) >= shown) --k;
    while (first + RecordedFrameTime(rate, k) < shown) ++k;
    return RecordedFrameTime(rate, k) / kTicksPerMs * kTicksPerMs;
  };
  const Ticks length = end - first;
  std::vector<Chapter> chapters;
  for (int i = 0; i < kSceneCount; ++i) {
    if (!outline.scene_starts[i] || *outline.scene_starts[i] >= end) continue;
    Ticks to = length;
    for (int j = i + 1; j < kSceneCount; ++j)
      if (outline.scene_starts[j]) {
        if (*outline.scene_starts[j] < end) to = std::min(to, at(*outline.scene_starts[j]));
        break;
      }
    const Ticks from = at(*outline.scene_starts[i]);
    if (to > from) chapters.push_back({kSceneNames[i], from, to});
  }
  return chapters;
}

// Hands the run's frames to the timeline, keeps the progress line going, and ends the run
// when the user interrupts or the writer has what it wants.
class RecordingSink final : public FrameSink {
 public:
  RecordingSink(Timeline& timeline, FrameWriter& writer, Progress& progress,
                std::optional<Ticks> end, FlashReducer* reducer)
      : timeline_(timeline), writer_(writer), progress_(progress), end_(end), reducer_(reducer) {}

  void ShowFrame(const Frame& frame) override {
    if (InterruptRaised()) throw RunStopped{frame.time};
    last_time_ = frame.time;
    // The reduced-flash picture, in order of the run's frames (its filter has a memory).
    timeline_.Offer(frame,
                    reducer_ ? reducer_->Apply(frame.time, frame.indices, frame.palette) : nullptr);
    if (writer_.Done()) throw RunStopped{frame.time};
    if (progress_.shown() && timeline_.started()) {
      if (!progress_.has_total() && end_) progress_.SetTotal(*end_ - timeline_.start());
      progress_.Update(std::max<Ticks>(0, frame.time - timeline_.start()), timeline_.frames());
    }
  }

  // The time of the newest frame, if any came.
  std::optional<Ticks> last_time() const { return last_time_; }

 private:
  Timeline& timeline_;
  FrameWriter& writer_;
  Progress& progress_;
  std::optional<Ticks> end_;
  std::optional<Ticks> last_time_;
  FlashReducer* reducer_;
};

// The kind a recording is: --format's, else its name's.
std::optional<RecordFormat> KindOf(const RecordSettings& o) {
  return o.format.empty() ? RecordFormatOf(o.path) : RecordFormatNamed(o.format);
}

std::unique_ptr<FrameWriter> MakeWriter(RecordFormat format, const Placement& place, FrameRate rate,
                                        const RecordSettings& o,
                                        const std::vector<Chapter>& chapters) {
  const auto video = [&](EncoderKind kind) {
    return MakeEncoderWriter({.kind = kind,
                              .place = place,
                              .rate = rate,
                              .crt_look = o.crt_look,
                              .reduce_flashes = o.reduce_flashes,
                              .threads = o.threads,
                              .say_plan = o.threads > 0 && !o.quiet,
                              .chapters = chapters},
                             o.path, o.force);
  };
  switch (format) {
    case RecordFormat::Mp4:
      return video(EncoderKind::H264Mp4);
    case RecordFormat::Mkv:
      return video(EncoderKind::Ffv1Mkv);
    case RecordFormat::Webm:
      return video(EncoderKind::Vp9Webm);
    case RecordFormat::Gif:
      return MakeGifWriter(place, o.path, o.force);
    case RecordFormat::Png:
      break;
  }
  return MakePngWriter(place, o.path, o.force, o.crt_look);
}

// The size of the regular file at `path`; none for a pipe or a device.
std::optional<uint64_t> RegularFileBytes(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return std::nullopt;
  const auto bytes = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  return bytes;
}

// What the last line of a recording names: the file (or the first and last of a PNG
// sequence), its size, length and frames; a screenshot, the moment it shows.
std::string WhatWasWritten(const std::string& path, RecordFormat format, Ticks length,
                           const Timeline& timeline, FrameRate rate) {
  const int64_t frames = timeline.frames();
  const std::string name = path == "-" ? std::string("standard output") : path;
  if (format != RecordFormat::Png)
    return FormatWritten(name, RegularFileBytes(path), length, frames, rate);
  std::optional<std::string> first;
  if (path != "-") first = FrameFileName(path, 0);
  if (!first)
    return fmt::format("{} ({}the frame at {})", name,
                       RegularFileBytes(path) ? FormatBytes(*RegularFileBytes(path)) + ", " : "",
                       FormatClock(timeline.start()));
  uint64_t bytes = 0;
  for (int64_t k = 0; k < frames; ++k)
    bytes += RegularFileBytes(*FrameFileName(path, k)).value_or(0);
  const std::string names =
      frames == 1 ? *first : fmt::format("{} to {}", *first, *FrameFileName(path, frames - 1));
  return FormatWritten(names, bytes, length, frames, rate);
}

}  // namespace

std::optional<RecordFormat> RecordFormatNamed(const std::string& name) {
  for (const KnownFormat& f : kFormats)
    if (name == f.extension + 1) return f.format;
  return std::nullopt;
}

std::optional<RecordFormat> RecordFormatOf(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const KnownFormat& f : kFormats)
    if (extension == f.extension) return f.format;
  return std::nullopt;
}

int CheckRecordSettings(const RecordSettings& o) {
  const auto format = KindOf(o);
  if (!o.format.empty() && !format)
    return UsageError(fmt::format("--format: '{}' is none of the kinds it can write ({})", o.format,
                                  KnownExtensions()));
  if (!format && OutputFile::NamesStandardOutput(o.path))
    return UsageError(fmt::format(
        "--record {}: standard output has no name to tell the kind; give it with --format "
        "(e.g. --format mkv)",
        o.path));
  if (!format)
    return UsageError(fmt::format("--record: '{}' is none of the kinds of file it can write ({})",
                                  o.path, KnownExtensions()));
  if (HalfResolutionColour(*format) && o.size && (o.size->width % 2 || o.size->height % 2))
    return UsageError(fmt::format("--size: a {} takes an even width and height",
                                  std::filesystem::path(o.path).extension().string()));
  if (*format == RecordFormat::Mkv && o.size) {
    // FFV1 as the encoder runs it: 4 slices (2 x 2) of 8-bit RGB, and FFmpeg takes a slice of
    // at most 2^27 / 27 samples (9 bits each, 3 planes); a larger one fails only at the start.
    constexpr int64_t kMostSliceSamples = (int64_t{8} << 24) / 27;
    const int64_t slice_width = (o.size->width + 1) / 2;
    if (slice_width * ((o.size->height + 1) / 2) > kMostSliceSamples)
      return UsageError(fmt::format(
          "--size: {}x{} is larger than FFV1 (.mkv) encodes; at that width at most {}x{} "
          "(.mp4, .webm and .png take it)",
          o.size->width, o.size->height, o.size->width, 2 * (kMostSliceSamples / slice_width)));
  }
  if (o.crt_look && *format == RecordFormat::Gif)
    return UsageError(
        "--look crt: a GIF keeps each frame's own 256 colours, and the look makes thousands; "
        "record it as PNG frames (.png)");
  if (o.reduce_flashes && *format == RecordFormat::Gif)
    return UsageError(
        "--flashes reduce: a GIF keeps each frame's own 256 colours, and the reduced picture "
        "makes thousands; record it as PNG frames (.png) or a video");
  if (o.reduce_flashes && o.crt_look)
    return UsageError(
        "--flashes reduce: the reduced picture is RGB, and the crt look draws the frame's own "
        "256 colours; record it with --look sharp");
  if (o.crt_look && o.size) {
    const Placement place =
        PlacePicture(*o.size, o.aspect, true, HalfResolutionColour(*format) ? 2 : 1);
    if (!CrtLook::Fits(place.h))
      return UsageError(fmt::format(
          "--size: {}x{} holds a picture {} rows high; the crt look needs at least {} (e.g. "
          "--size 1600x1200)",
          o.size->width, o.size->height, place.h, CrtLook::kMinHeight));
  }
  if (o.threads > 0 && (*format == RecordFormat::Gif || *format == RecordFormat::Png))
    return UsageError("--threads: only a video (.mp4, .mkv, .webm) is encoded on threads");
  if (*format == RecordFormat::Png) {
    try {
      if (o.path != "-") FrameFileName(o.path, 0);
    } catch (const HostError& e) {
      return UsageError(e.what());
    }
  }
  return 0;
}

int Record(const RecordSettings& settings, const RunSetup& setup) {
  const RecordFormat format = *KindOf(settings);
  RecordSettings o = settings;
  if (o.path == "-") o.path = "/dev/stdout";
  const FrameRate rate = RateFor(format, o.fps);
  const Placement place =
      PlacePicture(o.size.value_or(DefaultSize(format, o.aspect, o.crt_look)), o.aspect,
                   format != RecordFormat::Gif, HalfResolutionColour(format) ? 2 : 1);
  if (format == RecordFormat::Gif && o.fps && *o.fps > kGifMaxFps && !o.quiet)
    Say(fmt::format("a GIF shows at most {} frames a second; recording {}", kGifMaxFps,
                    kGifMaxFps));

  // A video's chapters are in its header, before any frame: the scenes' times come from one
  // unseen run, which also gives the progress line its total.
  const bool video =
      format == RecordFormat::Mp4 || format == RecordFormat::Mkv || format == RecordFormat::Webm;
  Progress progress(std::filesystem::path(o.path).filename().string(), !o.quiet);
  std::optional<RunOutline> outline;
  if (video || (progress.shown() && !setup.stop_at)) outline = OutlineRun(setup);
  std::vector<Chapter> chapters;
  if (video) {
    const auto [start, end] = RecordedSpan(*outline, setup, rate);
    chapters = ChaptersOf(*outline, start, end, rate);
  }

  // Opens the file now: an existing one, a missing folder or no permission stops us here.
  const std::unique_ptr<FrameWriter> writer = MakeWriter(format, place, rate, o, chapters);
  std::optional<Ticks> run_end = setup.stop_at;
  if (progress.shown() && !run_end) run_end = outline->end;

  // The reduced-flash picture's spans, from one unseen analysis of the whole run.
  std::optional<FlashReducer> reducer;
  if (o.reduce_flashes) reducer.emplace(FindSpansToReduce(*setup.profile, setup.free_memory_bytes));

  Timeline timeline(rate, setup.show_from.value_or(0), *writer);
  RecordingSink sink(timeline, *writer, progress, run_end, reducer ? &*reducer : nullptr);
  RunSetup run = setup;
  run.sink = &sink;
  run.show_from.reset();  // the timeline keeps the frame on screen at the start
  run.show_last_screen = true;
  RunResult result = RunIntro(run);
  // The memory check failed and left "Low on memory" on the screen: RunIntro handed it over
  // timed at the run's end (a screenshot that took it stopped the run, but the intro had
  // ended by itself).
  const bool on_last_screen =
      result.exit_code == kExitLowMemory && sink.last_time() == result.end_time;
  if (on_last_screen) result.stopped = false;

  // The caller says what was not written.
  auto interrupted = [&] {
    progress.Clear();
    return InterruptExitCode();
  };
  if (InterruptRaised()) return interrupted();
  Ticks end = result.stopped && setup.stop_at && !writer->Done() ? *setup.stop_at : result.end_time;
  timeline.End(end);
  if (on_last_screen && !writer->Done()) {
    // The recording ends as a monitor would go on: with that screen, held for a while.
    end = timeline.HeldUntil(kLastScreenHold);
    if (setup.stop_at) end = std::min(end, *setup.stop_at);
    timeline.End(end);
  }
  if (timeline.frames() == 0) {
    if (result.exit_code != 0 && !result.stopped) return ExitCodeOf(result);
    throw HostError(
        fmt::format("nothing to record: the run ends at {:.3f} s, before --from", Seconds(end)));
  }
  const Ticks recorded = std::max<Ticks>(0, end - timeline.start());
  try {
    writer->Finish(recorded);
  } catch (const HostError&) {
    if (InterruptRaised()) return interrupted();  // a write cut short by SIGXFSZ
    progress.Clear();
    throw;
  }
  BeginCommit();  // a signal from here waits until every output is in place
  if (InterruptRaised()) return interrupted();
  writer->Commit();
  NoteInPlace(settings.path);
  progress.Clear();
  // A video lasts as long as its frames (the last one for a whole period); a GIF's delays add
  // up to the span recorded.
  const Ticks length = video ? RecordedFrameTime(rate, timeline.frames()) : recorded;
  std::string written = WhatWasWritten(settings.path, format, length, timeline, rate);
  if (const auto stored = writer->stored()) {
    // A GIF says what it holds: its pictures and how long their delays last in all.
    written =
        fmt::format("{} ({}{}, {} {} showing {} frames at {} fps)", settings.path,
                    RegularFileBytes(o.path) ? FormatBytes(*RegularFileBytes(o.path)) + ", " : "",
                    FormatLength(stored->length), FormatCount(stored->pictures),
                    stored->pictures == 1 ? "picture" : "pictures", FormatCount(timeline.frames()),
                    rate.num / rate.den);
  }
  Say("wrote " + written);
  return ExitCodeOf(result);
}

}  // namespace tatitati
