#include "host/record/recorder.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <memory>

#include "flash/flash_run.h"
#include "host/common/host_error.h"
#include "host/common/interrupt.h"
#include "host/output/output_file.h"
#include "host/record/encoder.h"
#include "host/record/gif.h"
#include "host/record/png_frames.h"
#include "host/record/progress.h"
#include "host/record/screenshot.h"
#include "host/record/subtitles.h"
#include "host/record/timeline.h"
#include "look/crt_look.h"
#include "run/program.h"
#include "run/run_map.h"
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

// When a recording at `rate` of the whole run `whole` maps starts and ends, in the run's
// virtual time: as the timeline and Record below find them.
std::pair<Ticks, Ticks> RecordedSpan(const RunMap& whole, const RunSetup& setup, FrameRate rate) {
  const Ticks start = std::max(setup.show_from.value_or(0), RetraceStart(0));
  if (setup.stop_at && *setup.stop_at < whole.end_time) return {start, *setup.stop_at};
  if (whole.exit_code != kExitLowMemory) return {start, whole.end_time};
  // The last screen, held from the first recorded frame that shows it.
  int64_t k = 0;
  while (start + RecordedFrameTime(rate, k) < whole.end_time) ++k;
  Ticks end = start + RecordedFrameTime(rate, k) + kLastScreenHold;
  if (setup.stop_at) end = std::min(end, *setup.stop_at);
  return {start, end};
}

// The scenes within the recorded span, from its start: a scene under way at the start begins
// its chapter there, and the last one ends with the recording. A chapter starts at the time of
// the first recorded frame that shows its scene's first frame (cut to the millisecond, MP4's
// unit for chapters, never after it), so that a player's jump to it, which shows the frame due
// at that time, shows the scene's first frame and not the one before.
std::vector<Chapter> ChaptersOf(const RunMap& whole, Ticks start, Ticks end, FrameRate rate) {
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
    if (!whole.scene_starts[i] || *whole.scene_starts[i] >= end) continue;
    Ticks to = length;
    for (int j = i + 1; j < kSceneCount; ++j)
      if (whole.scene_starts[j]) {
        if (*whole.scene_starts[j] < end) to = std::min(to, at(*whole.scene_starts[j]));
        break;
      }
    const Ticks from = at(*whole.scene_starts[i]);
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
                                        const std::vector<Chapter>& chapters,
                                        const std::vector<SubtitleTrack>& subtitles) {
  const auto video = [&](EncoderKind kind) {
    return MakeEncoderWriter({.kind = kind,
                              .place = place,
                              .rate = rate,
                              .crt_look = o.crt_look,
                              .reduce_flashes = o.reduce_flashes,
                              .threads = o.threads,
                              .say_plan = o.threads > 0 && !o.quiet,
                              .quiet = o.quiet,
                              .chapters = chapters,
                              .subtitles = subtitles},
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

// The line for a size whose VGA pixels are not all one size: how many of the 320 columns and
// the 200 rows are a pixel wider or taller than the rest, and the sizes that make them even.
// "" where they are even, or where the picture is smaller than the VGA's (pixels are left out
// there, not uneven).
std::string UnevenPixels(Size size, const Placement& place, Aspect aspect) {
  if (place.w < kScreenWidth || place.h < kScreenHeight) return "";
  std::string uneven;
  const auto side = [&](int out, int source, const char* what, const char* unit) {
    const int each = out / source, wider = out % source;
    if (wider == 0) return;
    if (!uneven.empty()) uneven += "; ";
    uneven += fmt::format("{} of the {} {} are {} pixels {} and {} are {}", wider, source, what,
                          each + 1, unit, source - wider, each);
  };
  side(place.w, kScreenWidth, "columns", "wide");
  side(place.h, kScreenHeight, "rows", "high");
  if (uneven.empty()) return "";
  const Size site = SiteSize(aspect);
  const std::string picture = place.w == size.width && place.h == size.height
                                  ? std::string()
                                  : fmt::format(" (the picture {}x{})", place.w, place.h);
  return fmt::format("--size {}x{}{}: uneven VGA pixels, {} (even: {}x{}, or {}x{} with --size 4k)",
                     size.width, size.height, picture, uneven, site.width / 2, site.height / 2,
                     site.width, site.height);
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
  if (o.crt_look && o.size) {
    const Placement place =
        PlacePicture(*o.size, o.aspect, true, HalfResolutionColour(*format) ? 2 : 1);
    if (!CrtLook::Fits(place.h))
      return UsageError(fmt::format(
          "--size: {}x{} holds a picture {} rows high; the crt look needs at least {} (e.g. "
          "--size 1600x1200)",
          o.size->width, o.size->height, place.h, CrtLook::kMinHeight));
  }
  if (o.subtitles && (*format == RecordFormat::Gif || *format == RecordFormat::Png))
    return UsageError("--subtitles: only a video (.mp4, .mkv, .webm) carries subtitles");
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
  if (o.size && !o.crt_look && !o.quiet)
    if (const std::string uneven = UnevenPixels(*o.size, place, o.aspect); !uneven.empty())
      Say(uneven);
  if (format == RecordFormat::Gif && o.fps && *o.fps > kGifMaxFps && !o.quiet)
    Say(fmt::format("a GIF shows at most {} frames a second; recording {}", kGifMaxFps,
                    kGifMaxFps));

  // A video's chapters are in its header, before any frame: the scenes' times come from the
  // run's map (made by one unseen run, unless the program has made it already), which also
  // gives the progress line its total.
  const bool video =
      format == RecordFormat::Mp4 || format == RecordFormat::Mkv || format == RecordFormat::Webm;
  Progress progress(std::filesystem::path(o.path).filename().string(), !o.quiet);
  std::optional<RunMap> made;
  const RunMap* whole = setup.map;
  if (!whole && (video || (progress.shown() && !setup.stop_at)))
    whole = &made.emplace(MapRun(*setup.profile, setup.free_memory_bytes));
  std::vector<Chapter> chapters;
  std::vector<SubtitleTrack> subtitles;
  if (video) {
    const auto [start, end] = RecordedSpan(*whole, setup, rate);
    chapters = ChaptersOf(*whole, start, end, rate);
    if (o.subtitles.value_or(true)) {
      std::vector<Ticks> scene_starts;
      for (const std::optional<Ticks>& scene : whole->scene_starts)
        if (scene) scene_starts.push_back(*scene);
      // The video's first frame is at the time of the run's frame that the start stands for.
      subtitles =
          SubtitlesOf(whole->texts, scene_starts, RetraceStart(FirstFrameAt(start)), end, rate);
    }
  }

  // Opens the file now: an existing one, a missing folder or no permission stops us here.
  const std::unique_ptr<FrameWriter> writer =
      MakeWriter(format, place, rate, o, chapters, subtitles);
  std::optional<Ticks> run_end = setup.stop_at;
  if (progress.shown() && !run_end) run_end = whole->end_time;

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
    // The run reached --to, after --from: the span is shorter than the frames are apart.
    if (setup.show_from && end > *setup.show_from)
      throw HostError(fmt::format(
          "nothing to record: no frame falls between --from ({:.3f} s) and --to ({:.3f} s); a "
          "frame starts every {:.1f} ms",
          Seconds(*setup.show_from), Seconds(end),
          1000 * Seconds(RetraceStart(1) - RetraceStart(0))));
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
  if (settings.site_preset) {
    const bool even = place.w % kScreenWidth == 0 && place.h % kScreenHeight == 0;
    written += fmt::format("; for a video site: {}x{}{}{}{}", place.width, place.height,
                           even ? fmt::format(", each VGA pixel {} x {}", place.w / kScreenWidth,
                                              place.h / kScreenHeight)
                                : std::string(),
                           video ? ", with chapters" : "",
                           video && o.subtitles.value_or(true) ? " and subtitles (fin, eng)" : "");
  }
  Say("wrote " + written);
  return ExitCodeOf(result);
}

}  // namespace tatitati
