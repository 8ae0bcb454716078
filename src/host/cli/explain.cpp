#include "host/cli/explain.h"

#include <fmt/format.h>

#include <cstdio>
#include <optional>
#include <string>

#include "host/cli/trace_file.h"
#include "host/common/interrupt.h"
#include "host/output/output_file.h"
#include "run/program.h"
#include "run/provenance.h"
#include "run/run_map.h"

namespace tatitati {
namespace {

int Stopped(const Options& o) {
  Say(StoppedLine({o.trace_path}));
  return InterruptExitCode();
}

}  // namespace

int Explain(const Options& o, RunMapOnce& map) {
  // The explanation is for standard output: a closed one is found before any work.
  if (OutputFile::StandardOutputClosed()) {
    Say("cannot write standard output: it is closed");
    return kExitFailure;
  }
  const ExplainTarget& target = *o.explain;
  const Move to = MoveToTime(*o.from, map.Get());
  // A signal (a reader of standard output gone, too) ends the program at once until the trace
  // is moved into place, its temporary removed.
  InterruptFlag interrupt;
  std::optional<TraceFile> trace_file;
  if (!o.trace_path.empty()) trace_file.emplace(o.trace_path, o.force);
  const bool trace_is_a_file = trace_file && !trace_file->TemporaryPath().empty();
  interrupt.EndAtOnce(trace_is_a_file ? fmt::format("; {} not written\n", o.trace_path)
                                      : std::string("; the explanation was not written\n"),
                      trace_is_a_file ? trace_file->TemporaryPath() : std::string());
  if (InterruptRaised()) return Stopped(o);  // came while the trace was opened
  const auto frame =
      InspectFrame(*o.profile, o.free_memory_bytes, to.frame, trace_file ? &*trace_file : nullptr);
  if (!frame) {
    Say("--explain: the run shows no picture to explain");
    return kExitFailure;
  }
  const std::string text =
      target.palette ? ExplainPalette(*frame) : ExplainPixel(*frame, target.x, target.y);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    Say("--explain: could not write to standard output");
    return kExitFailure;
  }
  if (InterruptRaised()) return Stopped(o);
  if (trace_file) {
    BeginCommit();  // a signal from here waits until the trace is in place
    trace_file->Commit();
    NoteInPlace(o.trace_path);
    EndCommit();
    if (InterruptRaised()) return Stopped(o);
    trace_file->SayWritten(std::nullopt);
  }
  // The run the frame is of says how it ended, as every run does: its memory check's failure
  // too.
  return map.Get().exit_code;
}

}  // namespace tatitati
