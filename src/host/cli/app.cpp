#include "host/cli/app.h"

#include <fmt/format.h>

#include <iostream>
#include <optional>

#include "host/cli/trace_file.h"
#include "host/export/export_assets.h"
#include "host/record/recorder.h"
#include "host/window/window_play.h"
#include "machine/trace.h"
#include "options/options.h"
#include "run/intro_run.h"
#include "run/program.h"

namespace tatitati {
namespace {

WindowSettings WindowSettingsOf(const Options& o) {
  return {o.scale, o.fullscreen, o.aspect};
}

RecordSettings RecordSettingsOf(const Options& o) {
  return {o.record_path, o.fps, o.size, o.aspect, o.quiet, o.force};
}

int Play(const Options& o) {
  const bool recording = !o.record_path.empty();
  if (recording)
    if (const int bad = CheckRecordSettings(RecordSettingsOf(o))) return bad;
  const auto [from, to] = ResolveTimePoints(o.from, o.to, *o.profile, o.free_memory_bytes);
  if (from && to && *from >= *to)
    return UsageError(fmt::format("--from ({:.3f} s) must come before --to ({:.3f} s)",
                                  Seconds(*from), Seconds(*to)));
  std::optional<TraceFile> trace_file;
  std::optional<Trace> trace;
  if (!o.trace_path.empty()) {
    trace_file.emplace(o.trace_path, o.force);
    trace.emplace(*trace_file);
  }

  RunSetup setup;
  setup.profile = o.profile;
  setup.free_memory_bytes = o.free_memory_bytes;
  setup.trace = trace ? &*trace : nullptr;
  setup.show_from = from;
  setup.stop_at = to;

  // Each host runs the intro its own way and says how the run ended.
  int exit_code = kExitOk;
  if (recording) {
    exit_code = Record(RecordSettingsOf(o), setup);
  } else if (o.headless) {
    exit_code = ExitCodeOf(RunIntro(setup));
  } else {
    exit_code = PlayInWindow(WindowSettingsOf(o), setup);
  }

  // A run ended by a signal is not a whole trace.
  if (trace_file && exit_code < 128) trace_file->Commit();
  return exit_code;
}

}  // namespace

int Main(int argc, const char* const* argv) {
  Command command = ParseCommandLine(argc, argv);
  if (!command.options) return command.exit_code;
  const Options& o = *command.options;
  if (!o.export_assets_dir.empty())
    return ExportAssets(o.export_assets_dir, o.force, std::cout, std::cerr);
  try {
    return Play(o);
  } catch (const std::exception& e) {
    fmt::print(stderr, "tatitati: {}\n", e.what());
    return kExitFailure;
  }
}

}  // namespace tatitati
