// The intro in a browser: the page's script starts this as the module's main. Under node the
// same module runs headless and can write the trace, so a test can compare it with a native
// run's byte for byte.

#include <emscripten/emscripten.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "canvas_sink.h"
#include "machine/machine.h"
#include "machine/trace.h"
#include "options/options.h"
#include "page.h"
#include "run/intro_run.h"
#include "run/program.h"
#include "standard_output.h"

namespace tatitati {
namespace {

int RunHeadless(const Options& o) {
  StandardOutput out;
  std::optional<Trace> trace;
  if (!o.trace_path.empty()) trace.emplace(out);
  RunSetup setup;
  setup.profile = o.profile;
  setup.free_memory_bytes = o.free_memory_bytes;
  setup.trace = trace ? &*trace : nullptr;
  return ExitCodeOf(RunIntro(setup));
}

// Plays the intro on the canvas, and again whenever the viewer asks after it has ended.
[[noreturn]] void RunOnPage(const Options& o) {
  for (;;) {
    const auto sink = std::make_unique<CanvasSink>();  // a fresh clock for every run
    RunSetup setup;
    setup.profile = o.profile;
    setup.free_memory_bytes = o.free_memory_bytes;
    setup.sink = sink.get();
    setup.scenes = sink.get();
    page::RunEnded(RunIntro(setup).exit_code);
    while (!page::ReplayWanted()) page::NextAnimationFrame();
  }
}

}  // namespace
}  // namespace tatitati

int main(int argc, char** argv) {
  using namespace tatitati;
  const Command command = ParseCommandLine(argc, argv, Build::Web);
  if (!command.options) {
    if (page::UnderNode()) emscripten_force_exit(command.exit_code);
    page::RunEnded(command.exit_code);  // a bad query in the page's address: the page says so
    return command.exit_code;
  }
  if (page::UnderNode()) emscripten_force_exit(RunHeadless(*command.options));
  RunOnPage(*command.options);
}
