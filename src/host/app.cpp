#include "host/app.h"

#include <fmt/format.h>

#include <memory>
#include <optional>

#include "host/host_error.h"
#include "host/intro_run.h"
#include "host/options.h"
#include "host/trace_file.h"
#include "machine/trace.h"

namespace tatitati {
namespace {

constexpr int kExitLowMemory = 4;

int Play(const Options& o) {
  std::optional<TraceFile> trace_file;
  std::optional<Trace> trace;
  if (!o.trace_path.empty()) {
    trace_file.emplace(o.trace_path);
    trace.emplace(*trace_file);
  }

  RunSetup setup;
  setup.profile = o.profile;
  setup.free_memory_bytes = o.free_memory_bytes;
  setup.trace = trace ? &*trace : nullptr;
  if (o.from) setup.show_from = ResolveTimePoint(*o.from, *o.profile, o.free_memory_bytes);
  if (o.to) setup.stop_at = ResolveTimePoint(*o.to, *o.profile, o.free_memory_bytes);

  // Each host runs the intro its own way and says how the run ended.
  int exit_code = 0;
  if (!o.headless)
    fmt::print(stderr, "tatitati: this build has no window yet; playing headless\n");
  exit_code = ExitCodeOf(RunIntro(setup));

  if (trace_file) trace_file->Close();
  return exit_code;
}

}  // namespace

int ExitCodeOf(const RunResult& result) {
  if (result.stopped) return 0;
  if (result.exit_code == kExitLowMemory) fmt::print(stderr, "Low on memory\n");
  return result.exit_code;
}

int Main(int argc, const char* const* argv) {
  Command command = ParseCommandLine(argc, argv);
  if (!command.options) return command.exit_code;
  try {
    return Play(*command.options);
  } catch (const std::exception& e) {
    fmt::print(stderr, "tatitati: {}\n", e.what());
    return 1;
  }
}

}  // namespace tatitati
