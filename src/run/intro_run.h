#pragma once

#include <memory>
#include <optional>

#include "intro/demo.h"
#include "machine/display.h"
#include "machine/machine.h"
#include "machine/profile.h"
#include "machine/time.h"

namespace tatitati {

class Trace;
struct CallLedger;

// How a host wants the intro run.
struct RunSetup {
  const Profile* profile = &DefaultProfile();
  uint32_t free_memory_bytes = kDefaultFreeMemoryBytes;
  Trace* trace = nullptr;
  CallLedger* ledger = nullptr;  // which call wrote what, kept with the trace's numbers
  FrameSink* sink = nullptr;
  SceneListener* scenes = nullptr;
  TextListener* texts = nullptr;   // each text the intro writes on the console
  std::optional<Ticks> show_from;  // frames before this time are not handed to the sink
  std::optional<Ticks> stop_at;    // end the run here (RunStopped inside, reported as `stopped`)
  // A program that ends with a picture on the screen (the memory check's "Low on memory" over
  // the title) leaves it there with no retrace to follow: hand the sink that last screen too,
  // numbered as the next retrace and timed at the run's end, as a monitor goes on showing it.
  bool show_last_screen = false;
};

struct RunResult {
  int exit_code = 0;     // the intro's own, when it ended by itself
  bool stopped = false;  // ended early by the host
  Ticks end_time = 0;    // virtual time at the end
};

// A virtual PC of the profile with the intro's asset block loaded, reporting
// `free_memory_bytes` free to DOS.
std::unique_ptr<Machine> NewMachine(const Profile& profile, uint32_t free_memory_bytes);

// Builds a machine for the setup, plays the intro on it to its end or the host's stop, and
// flushes the trace.
RunResult RunIntro(const RunSetup& setup);

}  // namespace tatitati
