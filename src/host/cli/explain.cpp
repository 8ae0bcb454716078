#include "host/cli/explain.h"

#include <cstdio>
#include <optional>
#include <string>

#include "host/cli/trace_file.h"
#include "run/program.h"
#include "run/provenance.h"
#include "run/run_map.h"

namespace tatitati {

int Explain(const Options& o, RunMapOnce& map) {
  const ExplainTarget& target = *o.explain;
  const Move to = MoveToTime(*o.from, map.Get());
  std::optional<TraceFile> trace_file;
  if (!o.trace_path.empty()) trace_file.emplace(o.trace_path, o.force);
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
  if (trace_file) {
    trace_file->Commit();
    trace_file->SayWritten(std::nullopt);
  }
  return kExitOk;
}

}  // namespace tatitati
