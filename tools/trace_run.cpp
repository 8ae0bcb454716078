// tatitati_trace_run: plays the intro headless and writes its call trace (JSON Lines) to standard
// output; the exit code is the intro's own (0, or 4 for "Low on memory"). It needs nothing but
// the core and a C++ standard library, so that it can be built by any compiler for any processor
// and its trace compared byte for byte with the program's `tatitati --headless --trace -`.
//
//   tatitati_trace_run [--machine NAME] [--free-memory BYTES]

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>
#include <system_error>

#include "machine/profile.h"
#include "machine/trace.h"
#include "run/intro_run.h"

namespace tatitati {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitLowMemory = 4;

// Standard output, every write checked: a trace is never silently short.
class StdoutOutput final : public TraceOutput {
 public:
  void Write(std::string_view bytes) override {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
      throw std::system_error(errno, std::generic_category(), "cannot write standard output");
  }
  void Close() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
      throw std::system_error(errno, std::generic_category(), "cannot write standard output");
  }
};

int Usage(const char* message, std::string_view value = {}) {
  std::fprintf(stderr, "tatitati_trace_run: %s%.*s\n", message, static_cast<int>(value.size()),
               value.data());
  std::fprintf(stderr, "usage: tatitati_trace_run [--machine NAME] [--free-memory BYTES]\n");
  return kExitUsage;
}

int Main(int argc, const char* const* argv) {
  RunSetup setup;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option != "--machine" && option != "--free-memory") return Usage("unknown option ", option);
    if (i + 1 == argc) return Usage("a value must follow ", option);
    const std::string_view value = argv[++i];
    if (option == "--machine") {
      setup.profile = FindProfile(value);
      if (!setup.profile) return Usage("no such machine: ", value);
    } else {
      const char* const end = value.data() + value.size();
      const auto [at, error] = std::from_chars(value.data(), end, setup.free_memory_bytes);
      if (error != std::errc{} || at != end) return Usage("not a number of bytes: ", value);
    }
  }

  StdoutOutput out;
  Trace trace(out);
  setup.trace = &trace;
  try {
    const RunResult result = RunIntro(setup);
    out.Close();
    if (result.exit_code == kExitLowMemory) std::fprintf(stderr, "Low on memory\n");
    return result.exit_code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tatitati_trace_run: %s\n", e.what());
    return kExitFailure;
  }
}

}  // namespace
}  // namespace tatitati

int main(int argc, char** argv) {
  return tatitati::Main(argc, argv);
}
