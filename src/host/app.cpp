/*
 * Turns the command line into one run of the intro, or an asset export, and an exit code. Play
 * resolves the times, opens the trace if one is asked for, and fills a single RunSetup that
 * whichever host is chosen runs. An exception out of Play becomes a message and exit code 1 in
 * Main.
 */
#include "host/app.h"

#include <fmt/format.h>

#include <iostream>
#include <memory>
#include <optional>

#include "host/export_assets.h"
#include "host/host_error.h"
#include "host/intro_run.h"
#include "host/options.h"
#include "host/recorder.h"
#include "host/trace_file.h"
#include "host/window_play.h"
#include "machine/trace.h"

namespace tatitati {
namespace {

constexpr int kExitLowMemory = 4;
constexpr int kExitUsage = 2;

int Play(const Options& o) {
  if (!o.record_path.empty())
    if (const int bad = CheckRecordOptions(o)) return bad;
  const auto [from, to] = ResolveTimePoints(o.from, o.to, *o.profile, o.free_memory_bytes);
  // Equal times are refused too: 5 s to 5 s returns 2 before a trace file is opened.
  if (from && to && *from >= *to) {
    fmt::print(stderr,
               "tatitati: --from ({:.3f} s) must come before --to ({:.3f} s)\n"
               "Run with --help for more information.\n",
               Seconds(*from), Seconds(*to));
    return kExitUsage;
  }
  std::optional<TraceFile> trace_file;
  std::optional<Trace> trace;
  if (!o.trace_path.empty()) {
    trace_file.emplace(o.trace_path);
    trace.emplace(*trace_file);
  }

  RunSetup setup;
  setup.profile = o.profile;
  setup.free_memory_bytes = o.free_memory_bytes;
  // Points into the local optional, so setup must not be used after this call returns.
  setup.trace = trace ? &*trace : nullptr;
  setup.show_from = from;
  setup.stop_at = to;

  // Each host runs the intro its own way and says how the run ended.
  int exit_code = 0;
  // A record path wins over headless when both are set.
  if (!o.record_path.empty()) {
    exit_code = Record(o, setup);
  } else if (o.headless) {
    exit_code = ExitCodeOf(RunIntro(setup));
  } else {
    exit_code = PlayInWindow(o, setup);
  }

  if (trace_file) trace_file->Close();
  return exit_code;
}

}  // namespace

int ExitCodeOf(const RunResult& result) {
  // Tested first, so a run the host stopped gives 0 and no memory message, whatever exit_code
  // holds.
  if (result.stopped) return 0;
  if (result.exit_code == kExitLowMemory) fmt::print(stderr, "Low on memory\n");
  return result.exit_code;
}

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
    return 1;
  }
}

}  // namespace tatitati
