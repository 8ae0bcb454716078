// The intro in a browser: the page's script starts this as the module's main. Under node the
// same module runs headless and can write the trace, so a test can compare it with a native
// run's byte for byte.

#include <emscripten/emscripten.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "canvas_sink.h"
#include "host/intro_run.h"
#include "machine/machine.h"
#include "machine/trace.h"
#include "page.h"
#include "standard_output.h"

namespace tatitati {
namespace {

constexpr int kUsageError = 2;

struct WebOptions {
  bool trace = false;
  const Profile* profile = &DefaultProfile();
  uint32_t free_memory_bytes = kDefaultFreeMemoryBytes;
};

// The options of the native command line that this build has: --trace (to standard output
// only), --machine and --free-memory; --headless is accepted and is how node runs it anyway.
// In a browser the page passes its URL's query (?machine=...) the same way.
std::optional<WebOptions> ParseOptions(int argc, char** argv) {
  WebOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    const bool has_value = i + 1 < argc;
    if (name == "--headless") {
      continue;
    } else if (name == "--trace") {
      if (has_value && std::string_view(argv[i + 1]) == "-") ++i;
      o.trace = true;
    } else if (name == "--machine" && has_value) {
      o.profile = FindProfile(argv[++i]);
      if (!o.profile) {
        std::fprintf(stderr, "tatitati: --machine: unknown machine '%s'\n", argv[i]);
        return std::nullopt;
      }
    } else if (name == "--free-memory" && has_value) {
      const std::string_view value = argv[++i];
      uint32_t bytes = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), bytes);
      if (error != std::errc() || end != value.data() + value.size() || bytes > 655'360) {
        std::fprintf(stderr, "tatitati: --free-memory: '%s' is not 0 to 655360\n", argv[i]);
        return std::nullopt;
      }
      o.free_memory_bytes = bytes;
    } else {
      std::fprintf(stderr,
                   "tatitati: '%s': this build takes --trace -, --machine NAME and "
                   "--free-memory BYTES\n",
                   argv[i]);
      return std::nullopt;
    }
  }
  return o;
}

int RunHeadless(const WebOptions& o) {
  StandardOutput out;
  std::optional<Trace> trace;
  if (o.trace) trace.emplace(out);
  RunSetup setup;
  setup.profile = o.profile;
  setup.free_memory_bytes = o.free_memory_bytes;
  setup.trace = trace ? &*trace : nullptr;
  const RunResult result = RunIntro(setup);
  if (result.exit_code == 4) std::fprintf(stderr, "Low on memory\n");
  return result.exit_code;
}

// Plays the intro on the canvas, and again whenever the viewer asks after it has ended.
[[noreturn]] void RunOnPage(const WebOptions& o) {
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
  const std::optional<WebOptions> options = ParseOptions(argc, argv);
  if (!options) {
    if (page::UnderNode()) emscripten_force_exit(kUsageError);
    page::RunEnded(kUsageError);  // a bad query in the page's address: the page says so
    return kUsageError;
  }
  if (page::UnderNode()) emscripten_force_exit(RunHeadless(*options));
  RunOnPage(*options);
}
