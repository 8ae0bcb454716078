#include "host/cli/app.h"

#include <fmt/format.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "flash/flash_run.h"
#include "host/cli/explain.h"
#include "host/cli/texts.h"
#include "host/cli/trace_file.h"
#include "host/cli/window_loader.h"
#include "host/common/host_error.h"
#include "host/common/interrupt.h"
#include "host/export/export_assets.h"
#include "host/output/output_file.h"
#include "host/output/same_file.h"
#include "host/record/png_frames.h"
#include "host/record/recorder.h"
#include "host/window/window_state.h"
#include "machine/time.h"
#include "machine/trace.h"
#include "options/options.h"
#include "run/intro_run.h"
#include "run/program.h"
#include "run/run_map.h"
#include "run/time_point.h"

namespace tatitati {
namespace {

WindowSettings WindowSettingsOf(const Options& o) {
  return {
      .scale = o.scale,
      .fullscreen = o.fullscreen,
      .aspect = o.aspect,
      .shots_dir = o.shots_dir,
      .outputs = {o.trace_path},
      .crt_look = o.crt_look,
      .keep_open = o.keep_open,
      .look_given = o.look_given,
      .reduce_flashes = o.reduce_flashes,
      .video_sync = o.video_sync,
      .refresh_hz = o.refresh_hz,
      .interrupted = o.refresh_hz ? InterruptRaised : nullptr,
      .flash_warning = o.flash_warning,
      .osd_bar = o.osd_bar,
      .speed = o.speed,
      .loop = o.loop,
      .loop_span = std::nullopt,
      .remembered = std::nullopt,
  };
}

RecordSettings RecordSettingsOf(const Options& o) {
  return {
      .path = o.record_path,
      .fps = o.fps,
      .size = o.size,
      .aspect = o.aspect,
      .quiet = o.quiet,
      .force = o.force,
      .crt_look = o.crt_look,
      .reduce_flashes = o.reduce_flashes,
      .format = std::string(o.record_format),
      .threads = o.threads.value_or(0),
      .site_preset = o.site_preset,
      .subtitles = o.subtitles,
  };
}

// Ends a headless run at the next frame once a signal came.
class InterruptSink final : public FrameSink {
 public:
  void ShowFrame(const Frame& frame) override {
    if (InterruptRaised()) throw RunStopped{frame.time};
  }
};

// The one line after a run ended by a signal: which files it did not write, and, when the
// signal came while they were moved into place, which are in place.
int Interrupted(const Options& o) {
  Say(StoppedLine({o.record_path, o.trace_path, o.flash_report_path}));
  return InterruptExitCode();
}

// Whether the trace is one of a recording's files: the recording itself, or a frame of its
// numbered PNG sequence (by name, or an existing frame by identity).
bool TraceIsRecorded(const Options& o) {
  namespace fs = std::filesystem;
  if (SameFile(o.trace_path, o.record_path)) return true;
  if (o.record_path == "-" || !RecordFormatOf(o.record_path) ||
      *RecordFormatOf(o.record_path) != RecordFormat::Png)
    return false;
  std::optional<std::string> first;
  try {
    first = FrameFileName(o.record_path, 0);
  } catch (const HostError&) {
    return false;  // refused for its pattern later
  }
  if (!first) return false;
  const fs::path trace = NormalPath(o.trace_path);
  const fs::path frames = fs::path(NormalPath(*first)).parent_path();
  if (trace.parent_path() == frames && FrameIndexOf(o.record_path, trace.filename().string()))
    return true;
  std::error_code error;
  for (fs::directory_iterator it(frames, error), end; !error && it != end; it.increment(error))
    if (FrameIndexOf(o.record_path, it->path().filename().string()) &&
        SameFile(o.trace_path, it->path().string()))
      return true;
  return false;
}

// What the outputs need that can be known before anything runs; returns the exit code of a
// refusal (the message said), or 0.
int CheckOutputs(const Options& o) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const std::string* path : {&o.record_path, &o.trace_path})
    if (!path->empty() && OutputFile::StandardOutputClosed() &&
        (OutputFile::NamesStandardOutput(*path) ||
         (fs::is_symlink(*path, error) && SameFile(*path, "/dev/stdout")))) {
      Say("cannot write standard output: it is closed");
      return kExitFailure;
    }
  if (!o.record_path.empty() && !o.trace_path.empty() && TraceIsRecorded(o))
    return UsageError("--trace: names the same file as --record");
  // A window's run writes its state file too.
  if (o.record_path.empty() && !o.headless && !o.trace_path.empty() && !WindowStatePath().empty() &&
      SameFile(o.trace_path, WindowStatePath()))
    return UsageError(fmt::format("--trace: names the window's state file, {}", WindowStatePath()));
  if (o.record_path.empty() && !o.headless && o.shots_dir != ".") {
    // The window's screenshots go there: a folder that cannot take them is found now, not
    // when `s` is pressed.
    struct stat info;
    std::string why;
    // A folder that is not there or that cannot be written both say why in errno's words.
    if (::stat(o.shots_dir.c_str(), &info) != 0 ||
        (S_ISDIR(info.st_mode) && ::access(o.shots_dir.c_str(), W_OK | X_OK) != 0))
      why = std::strerror(errno);
    else if (!S_ISDIR(info.st_mode))
      why = "it is not a folder";
    if (!why.empty()) return UsageError(fmt::format("--shots {}: {}", o.shots_dir, why));
  }
  return 0;
}

// What an encoder's failure under an address-space limit (ulimit -v) was: the encoders could
// not get their memory, which FFmpeg reports as a failure of its own ("Generic error in an
// external library"). "" where no limit is set or the failure is another.
std::string MemoryLimitNote(const Options& o, std::string_view what) {
  struct rlimit limit;
  if (o.record_path.empty() || ::getrlimit(RLIMIT_AS, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY)
    return "";
  const auto kind = o.record_format.empty() ? RecordFormatOf(o.record_path)
                                            : RecordFormatNamed(std::string(o.record_format));
  if (!kind || *kind == RecordFormat::Gif || *kind == RecordFormat::Png) return "";
  if (what.find("Generic error in an external library") == std::string_view::npos &&
      what.find("Cannot allocate memory") == std::string_view::npos)
    return "";
  return fmt::format(
      "the video's encoders need more memory than the limit of {} MB (ulimit -v) lets them "
      "have; raise it, or record a .gif or .png",
      limit.rlim_cur >> 20);
}

// A time point as DescribeRunTime writes it, "0:23.456 (logo + 3.563 s)", stands for its
// time; the description must say the same (both are cut to the millisecond, so they agree
// within one). Returns the exit code of a refusal, or 0.
int CheckDescription(std::string_view option, std::string_view text, std::optional<Ticks> time,
                     RunMapOnce& map) {
  const auto open = text.find(" (");
  if (!time || open == std::string_view::npos || text.back() != ')') return 0;
  const std::string description(text.substr(open + 2, text.size() - open - 3));
  const auto described = ParseTimePoint(description);
  if (!described) return 0;
  const auto there = ResolveTimePoints(described, std::nullopt, map)[0];
  if (!there || std::abs(*there - *time) <= kTicksPerSecond / 1000) return 0;
  return UsageError(fmt::format("{}: '{}' contradicts itself: {} is {} on this machine", option,
                                text, description, FormatClock(*there)));
}

// A time into a scene that passes the scene's end ("logo+30", in the greets) is refused naming
// the scene's length on this machine, rather than landing in a later scene without a word.
// Returns the exit code of a refusal, or 0.
int CheckSceneOffsets(const Options& o, RunMapOnce& map) {
  for (const auto& [option, point, text] :
       {std::tuple{"--from", &o.from, o.from_text}, std::tuple{"--to", &o.to, o.to_text}}) {
    const auto* into = *point ? std::get_if<SceneOffset>(&**point) : nullptr;
    if (!into) continue;
    const auto starts = SceneStartTimes(map.Get());
    const int scene = static_cast<int>(into->scene);
    const Ticks length =
        (scene + 1 < kSceneCount ? starts[scene + 1] : map.Get().end_time) - starts[scene];
    // A scene the run never reaches has no length to pass; the run's end refuses it later.
    if (length > 0 && into->offset > length)
      return UsageError(
          fmt::format("{}: '{}' is past the end of the {}, which lasts {:.3f} s on {}", option,
                      text, kSceneNames[scene], Seconds(length), o.profile->name));
  }
  return 0;
}

// The refusals that the options alone give, before any time is resolved; returns the exit code
// of a refusal (the message said), or 0.
int CheckPlayOptions(const Options& o) {
  const bool recording = !o.record_path.empty();
  if (recording)
    if (const int bad = CheckRecordSettings(RecordSettingsOf(o))) return bad;
  // One screenshot is the frame at --from: an end would be ignored.
  // The same whatever the output's name: a file's or standard output's ("-").
  if (recording && o.to &&
      (o.record_format.empty()
           ? RecordFormatOf(o.record_path)
           : RecordFormatNamed(std::string(o.record_format))) == RecordFormat::Png &&
      !FrameFileName(o.record_path, 0))
    return UsageError(
        "--to: a .png is one screenshot, the frame at --from; for every frame up to --to, "
        "name a sequence with %d (e.g. --record frame-%05d.png)");
  return CheckOutputs(o);
}

// The start of a run, resolved, comes before its end. Returns the exit code of a refusal, or 0.
int CheckOrder(std::optional<Ticks> from, std::optional<Ticks> to) {
  if (from && to && *from >= *to)
    return UsageError(fmt::format("--from ({:.3f} s) must come before --to ({:.3f} s)",
                                  Seconds(*from), Seconds(*to)));
  return 0;
}

// The run's --from and --to, resolved: each agrees with its own description, the start comes
// before the end, and before the run's end. Returns the exit code of a refusal, or 0.
int CheckRunTimes(const Options& o, std::optional<Ticks> from, std::optional<Ticks> to,
                  RunMapOnce& map) {
  if (const int bad = CheckDescription("--from", o.from_text, from, map)) return bad;
  if (const int bad = CheckDescription("--to", o.to_text, to, map)) return bad;
  if (const int bad = CheckOrder(from, to)) return bad;
  // A span shorter than the frames are apart, with no frame's retrace in it, shows nothing.
  if (from && to && RetraceStart(FirstFrameAt(*from)) > *to)
    return UsageError(fmt::format(
        "--from ({:.3f} s) and --to ({:.3f} s): no frame falls between them; a frame starts "
        "every {:.1f} ms",
        Seconds(*from), Seconds(*to), 1000 * Seconds(RetraceStart(1) - RetraceStart(0))));
  if (!from) return 0;
  // A start after the last frame would show nothing: found by the run's map.
  const RunMap& whole = map.Get();
  if (!o.record_path.empty() && whole.exit_code == kExitLowMemory) {
    // A recording of a failed memory check goes on with its last screen (kLastScreenHold).
    const Ticks end = whole.last_time + kLastScreenHold;
    if (*from >= end)
      return UsageError(
          fmt::format("--from ({:.3f} s) is at or after the end of the run ({:.3f} s)",
                      Seconds(*from), Seconds(end)));
    return 0;
  }
  // The frame a time stands for is the first at or after it: one after the last frame's time
  // stands for none.
  if (FirstFrameAt(*from) > whole.last_frame)
    return UsageError(fmt::format(
        "--from ({:.3f} s) is after the end of the run: its last frame is f{} ({}), which --from "
        "f{} shows",
        Seconds(*from), whole.last_frame, FormatClock(whole.last_time), whole.last_frame));
  return 0;
}

// The trace a run writes, into its temporary until the run has ended, and the signals'
// handling while it runs, which keeps a run cut short from leaving a trace as if whole.
class RunOutputs {
 public:
  explicit RunOutputs(const Options& o) : options_(o) {
    // Signals end a recording or a headless run cleanly. A window checks no flag (and SDL
    // would take SIGINT and SIGTERM for a close, exit code 0): there a signal ends the program
    // at once, with 128 + the signal, removing the trace's temporary if there is one. SDL
    // leaves a handler it finds in place.
    const bool windowed = o.record_path.empty() && !o.headless;
    // A window that may switch the display's mode (--refresh) ends by the flag instead, the
    // usual way, which puts the desktop's mode back.
    interrupt_.emplace();
    if (!o.trace_path.empty()) {
      file_.emplace(o.trace_path, o.force);
      trace_.emplace(*file_);
    }
    if (windowed && !o.refresh_hz)
      interrupt_->EndAtOnce(o.trace_path.empty() || o.trace_path == "-"
                                ? std::string("; the run did not end\n")
                                : fmt::format("; {} not written\n", o.trace_path),
                            file_ ? file_->TemporaryPath() : std::string());
  }
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;

  Trace* trace() { return trace_ ? &*trace_ : nullptr; }

  // Once the run has ended with `exit_code`: the trace goes into place, and the program's exit
  // code is the run's, or the signal's.
  int Commit(int exit_code) {
    // A run ended by a signal is not a whole trace. From here a signal waits until every
    // output is in place, and then says so.
    BeginCommit();
    if (InterruptRaised()) return Interrupted(options_);
    if (file_) {
      file_->Commit();
      NoteInPlace(options_.trace_path);
    }
    EndCommit();
    if (InterruptRaised()) return Interrupted(options_);
    if (file_) file_->SayWritten(trace_->lines());
    return exit_code;
  }

 private:
  const Options& options_;
  std::optional<InterruptFlag> interrupt_;
  std::optional<TraceFile> file_;
  std::optional<Trace> trace_;
};

// Runs the intro on the host the options choose, which runs it its own way and says how the
// run ended.
int RunOnHost(const Options& o, RunSetup& setup,
              const std::optional<std::pair<Ticks, Ticks>>& loop_span) {
  if (!o.record_path.empty()) {
    // Under an address-space limit (ulimit -v) each encoder thread's own malloc arena (64 MB of
    // address space reserved) is what runs out first: the threads share one instead, which
    // lets a video record in about half the room and changes no byte of it.
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      ::mallopt(M_ARENA_MAX, 1);
    return Record(RecordSettingsOf(o), setup);
  }
  if (o.headless) {
    InterruptSink interrupt_sink;
    setup.sink = &interrupt_sink;
    const int exit_code = ExitCodeOf(RunIntro(setup));
    return InterruptRaised() ? InterruptExitCode() : exit_code;
  }
  WindowSettings window = WindowSettingsOf(o);
  window.loop_span = loop_span;
  return PlayInWindowModule(window, setup);
}

// --loop-span's times, resolved; A before B. Returns the exit code of a refusal, or 0.
int ResolveLoopSpan(const Options& o, std::optional<std::pair<Ticks, Ticks>>& span,
                    RunMapOnce& map) {
  if (!o.loop_span) return 0;
  const auto [a, b] = ResolveTimePoints(o.loop_span->first, o.loop_span->second, map);
  if (*a >= *b)
    return UsageError(fmt::format("--loop-span: A ({:.3f} s) must come before B ({:.3f} s)",
                                  Seconds(*a), Seconds(*b)));
  span = std::pair(*a, *b);
  return 0;
}

// A run: its options and times checked, its trace opened, the intro played on its host, and
// its outputs put in place.
int Play(const Options& o, RunMapOnce& map) {
  if (const int bad = CheckPlayOptions(o)) return bad;
  const auto [from, to] = ResolveTimePoints(o.from, o.to, map);
  if (const int bad = CheckRunTimes(o, from, to, map)) return bad;
  std::optional<std::pair<Ticks, Ticks>> loop_span;
  if (const int bad = ResolveLoopSpan(o, loop_span, map)) return bad;
  RunOutputs outputs(o);
  RunSetup setup;
  setup.profile = o.profile;
  setup.free_memory_bytes = o.free_memory_bytes;
  setup.trace = outputs.trace();
  setup.show_from = from;
  setup.stop_at = to;
  setup.map = map.IfMade();
  return outputs.Commit(RunOnHost(o, setup, loop_span));
}

// --flash-report: the run measured unseen against the flash thresholds; the table on standard
// output, or the JSON into its file (opened before the run, so a bad path shows at once).
int ReportFlashes(const Options& o, RunMapOnce& map) {
  const auto [from, to] = ResolveTimePoints(o.from, o.to, map);
  if (const int bad = CheckOrder(from, to)) return bad;
  // The table goes to standard output (and the JSON, with "-"): a closed one is found now.
  if (OutputFile::StandardOutputClosed()) {
    Say("cannot write standard output: it is closed");
    return kExitFailure;
  }
  // A signal while the run is measured ends the program at once, the JSON's temporary removed.
  InterruptFlag interrupt;
  std::optional<OutputFile> json;
  if (o.flash_report_path == "-")
    json.emplace(OutputFile::StandardOutput());
  else if (!o.flash_report_path.empty())
    json.emplace(o.flash_report_path, o.force);
  interrupt.EndAtOnce(json && json->seekable()
                          ? fmt::format("; {} not written\n", o.flash_report_path)
                          : std::string("; the report was not written\n"),
                      json && json->seekable() ? json->path() : std::string());
  if (InterruptRaised()) return Interrupted(o);  // came while the file was opened
  FlashRunSettings settings;
  settings.profile = o.profile;
  settings.free_memory_bytes = o.free_memory_bytes;
  settings.from = from;
  settings.to = to;
  settings.reduce = o.reduce_flashes;
  settings.crt_look = o.crt_look;
  const FlashReport report = MeasureFlashes(settings);
  if (report.viewed[0].result.frames == 0)
    // A run that reached --to after --from: the span is shorter than the frames are apart.
    return UsageError(
        from && to && report.run.stopped
            ? fmt::format("--from ({:.3f} s) and --to ({:.3f} s): no frame falls between them",
                          Seconds(*from), Seconds(*to))
            : std::string("--from: the run shows no frame from there"));
  if (json) {
    const std::string text = FlashReportJson(report);
    json->Write(text.data(), text.size());
    if (InterruptRaised()) return Interrupted(o);
    // From here a signal waits until the file is in place, and then says so.
    BeginCommit();
    json->Commit();
    NoteInPlace(o.flash_report_path);
    EndCommit();
    if (InterruptRaised()) return Interrupted(o);
    if (o.flash_report_path == "-") return ExitCodeOf(report.run);
  }
  const std::string text = FlashReportText(report);
  OutputFile out = OutputFile::StandardOutput();
  out.Write(text.data(), text.size());
  out.Commit();
  // A run that the memory check ended says so, as every run does.
  return ExitCodeOf(report.run);
}

}  // namespace

int Main(int argc, const char* const* argv) {
  Command command = ParseCommandLine(argc, argv);
  // --help and --version print on standard output: a closed one took nothing.
  if (!command.options && command.exit_code == kExitOk && OutputFile::StandardOutputClosed()) {
    Say("cannot write standard output: it is closed");
    return kExitFailure;
  }
  if (!command.options) return command.exit_code;
  const Options& o = *command.options;
  if (!o.export_assets_dir.empty()) {
    // A signal (or `ulimit -f`'s SIGXFSZ) stops the export with nothing written; one that
    // comes while the files are moved into place finds them all there.
    const InterruptFlag interrupt;
    const int exit_code = ExportAssets(o.export_assets_dir, o.force, Say, InterruptRaised);
    if (!InterruptRaised()) return exit_code;
    Say(fmt::format("stopped by {}; {}", SignalName(RaisedSignal()),
                    exit_code == kExitOk
                        ? fmt::format("the files are in place in {}", o.export_assets_dir)
                        : fmt::format("nothing written to {}", o.export_assets_dir)));
    return InterruptExitCode();
  }
  try {
    // The run's map, made once by the first check that wants it and handed to the host.
    RunMapOnce map(*o.profile, o.free_memory_bytes);
    if (const int bad = CheckSceneOffsets(o, map)) return bad;
    if (o.flash_report) return ReportFlashes(o, map);
    if (o.texts != Options::Texts::None) {
      const auto [from, to] = ResolveTimePoints(o.from, o.to, map);
      if (const int bad = CheckOrder(from, to)) return bad;
      return PrintTexts(o, from, to, map);
    }
    if (o.explain) return Explain(o, map);
    return Play(o, map);
  } catch (const std::exception& e) {
    // A write cut short by a signal (SIGXFSZ: the file grew past `ulimit -f`) is the signal's.
    if (RaisedSignal() != 0) return Interrupted(o);
    Say(e.what());
    if (const std::string limit = MemoryLimitNote(o, e.what()); !limit.empty()) Say(limit);
    return kExitFailure;
  }
}

}  // namespace tatitati
