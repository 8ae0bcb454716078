/*
 * Builds a new machine for each run, plays the intro on it and gathers how and when it ended.
 */
#include "host/intro_run.h"

#include <memory>

#include "assets/asset_block.h"
#include "machine/machine.h"
#include "machine/trace.h"

namespace tatitati {

RunResult RunIntro(const RunSetup& setup) {
  auto pc = std::make_unique<Machine>(*setup.profile, AssetBlockImage(), setup.free_memory_bytes);
  pc->SetTrace(setup.trace);
  pc->SetFrameSink(setup.sink);
  if (setup.stop_at) pc->StopAt(*setup.stop_at);
  RunResult result;
  try {
    result.exit_code = PlayIntro(*pc, setup.scenes);
  } catch (const RunStopped&) {
    result.stopped = true;
  }
  // Read after both ways out, so a run ended by RunStopped also reports its time.
  result.end_time = pc->now();
  if (setup.trace) setup.trace->Flush();
  return result;
}

}  // namespace tatitati
