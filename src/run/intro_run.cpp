/*
 * Builds a machine, plays the intro on it and reports how the run ended. RunIntro connects the
 * host's trace, ledger and sink before play starts, with a filter in front of the sink when early
 * frames are to be held back.
 */
#include "run/intro_run.h"

#include <memory>

#include "intro/asset_block.h"
#include "machine/machine.h"
#include "machine/trace.h"

namespace tatitati {
namespace {

// Passes on the frames from a point in the run on; the run goes fast and unseen before it.
class FramesFrom final : public FrameSink {
 public:
  FramesFrom(FrameSink& sink, Ticks from) : sink_(sink), from_(from) {}
  void ShowFrame(const Frame& frame) override {
    if (frame.time >= from_) sink_.ShowFrame(frame);
  }

 private:
  FrameSink& sink_;
  Ticks from_;
};

}  // namespace

std::unique_ptr<Machine> NewMachine(const Profile& profile, uint32_t free_memory_bytes) {
  return std::make_unique<Machine>(profile, AssetBlockImage(), free_memory_bytes);
}

RunResult RunIntro(const RunSetup& setup) {
  const auto pc = NewMachine(*setup.profile, setup.free_memory_bytes);
  pc->SetTrace(setup.trace);
  pc->SetLedger(setup.ledger);
  // Lives in this scope because the machine is handed a pointer to it and uses it throughout the
  // play.
  std::optional<FramesFrom> from;
  if (setup.sink && setup.show_from) from.emplace(*setup.sink, *setup.show_from);
  FrameSink* const sink = from ? &*from : setup.sink;
  pc->SetFrameSink(sink);
  if (setup.stop_at) pc->StopAt(*setup.stop_at);
  RunResult result;
  try {
    result.exit_code = PlayIntro(*pc, setup.scenes, setup.texts);
    // Reached only when the intro ends by itself, as a stop throws past it. The frame goes through
    // the filter too, so show_from still applies.
    if (setup.show_last_screen && setup.sink && pc->video_mode() == kModeGraphics)
      sink->ShowFrame(pc->CurrentFrame());
  } catch (const RunStopped&) {
    result.stopped = true;
  }
  // After the catch, so that a stopped run also gets its end time and a flushed trace.
  result.end_time = pc->now();
  if (setup.trace) setup.trace->Flush();
  return result;
}

}  // namespace tatitati
