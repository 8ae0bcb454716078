// The intro in a browser: the page's script starts this as the module's main. Under node the
// same module runs headless and can write the trace, so a test can compare it with a native
// run's byte for byte.

#include <emscripten/emscripten.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas_sink.h"
#include "flash_page.h"
#include "inspect_page.h"
#include "machine/machine.h"
#include "machine/trace.h"
#include "options/options.h"
#include "page.h"
#include "run/intro_run.h"
#include "run/program.h"
#include "run/viewer.h"
#include "standard_output.h"
#include "texts_page.h"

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
  try {
    return ExitCodeOf(RunIntro(setup));
  } catch (const StandardOutputFailed&) {
    return kExitFailure;
  }
}

// The frame a new run is to begin at, once the last one has ended: the first for another run,
// or where the viewer moves to (from the last frame shown).
int64_t NextRunFrom(Viewer& viewer) {
  viewer.RunOver();
  for (;;) {
    page::NextAnimationFrame();
    // Nothing is drawn again after the end: a new size (the status line's new text may wrap
    // it) waits for the next run, and the page rests meanwhile.
    page::RedrawWanted();
    if (page::ReplayWanted()) return 0;
    web::TakeRequests(viewer);
    if (viewer.target()) return *viewer.target();
  }
}

// Plays the intro on the canvas, from the frame the address names (or the first); a move back
// runs it again from the start, unseen up to the frame moved to. After the end it plays again
// when the viewer asks, or from where the viewer moves to.
[[noreturn]] void RunOnPage(const Options& o) {
  page::SetTables();
  const RunMap map = MapRun(*o.profile, o.free_memory_bytes);
  page::SetMap(map, o.profile->name);
  web::TellFlashes(o.profile->name, map, o.reduce_flashes);
  web::TellInspector(o.profile->name, o.free_memory_bytes);
  web::TellTexts(*o.profile, o.free_memory_bytes);
  web::PageFlashes& flashes = web::PageFlashes::Of(o.profile->name);
  flashes.Begin();  // with ?flashes=reduce, from the first frame on
  Viewer viewer(map);
  web::TakeRequests(viewer);  // the address's time
  int64_t from = viewer.target().value_or(0);
  for (;;) {
    viewer.StartAtFrame(from);
    viewer.PlayAgain();  // an Esc that ended the run before ends nothing of this one
    web::CanvasSink sink(viewer, flashes);  // a fresh clock for every run
    int exit_code = 0;
    try {
      RunSetup setup;
      setup.profile = o.profile;
      setup.free_memory_bytes = o.free_memory_bytes;
      setup.sink = &sink;
      setup.show_last_screen = true;  // the memory check's message, as the run's last frame
      exit_code = RunIntro(setup).exit_code;
      sink.HoldWhilePaused();
    } catch (const web::SeekBack& back) {
      from = back.frame;
      continue;
    } catch (const web::EndAsked&) {
      exit_code = page::kStopped;
    }
    page::RunEnded(exit_code);
    from = NextRunFrom(viewer);
    page::RunStarting();
  }
}

// The page's options come from its address, one "--name=value" each: one that is wrong is
// left out (the page names it, and what it takes) and the run goes on with the others, so that
// nothing in an address keeps the intro from playing.
Command PageCommand(int argc, char** argv) {
  std::vector<const char*> good = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const char* alone[] = {argv[0], argv[i]};
    const Command one = ParseCommandLine(2, alone, Build::Web, false);
    if (one.options)
      good.push_back(argv[i]);
    else
      page::BadOption(one.error);
  }
  Command command = ParseCommandLine(static_cast<int>(good.size()), good.data(), Build::Web, false);
  if (!command.options) {
    page::BadOption(command.error);
    command = ParseCommandLine(1, argv, Build::Web, false);
  }
  return command;
}

}  // namespace
}  // namespace tatitati

int main(int argc, char** argv) {
  using namespace tatitati;
  if (!page::UnderNode()) RunOnPage(*PageCommand(argc, argv).options);
  const Command command = ParseCommandLine(argc, argv, Build::Web);
  if (!command.options) emscripten_force_exit(command.exit_code);
  emscripten_force_exit(RunHeadless(*command.options));
}
