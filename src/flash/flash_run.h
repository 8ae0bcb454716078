#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flash/flash_analyser.h"
#include "flash/flash_reducer.h"
#include "intro/demo.h"
#include "machine/profile.h"
#include "machine/time.h"
#include "run/intro_run.h"

namespace tatitati {

// What to measure: a run of the intro (from `from` to `to`), its original picture or the
// reduced-flash one, sharp or with the crt look.
struct FlashRunSettings {
  const Profile* profile = &DefaultProfile();
  uint32_t free_memory_bytes = kDefaultFreeMemoryBytes;
  std::optional<Ticks> from;
  std::optional<Ticks> to;
  bool reduce = false;
  bool crt_look = false;
};

// One way of seeing the picture and what the thresholds say of it there.
struct ViewedFlashes {
  std::string name;     // "desktop", "large-screen"
  std::string meaning;  // "the picture filling a 1024 x 768 screen at a typical distance"
  Viewing viewing;
  FlashResult result;
};

struct FlashReport {
  FlashRunSettings settings;
  SceneStarts scene_starts;             // of the scenes that start
  Ticks first_time = 0, last_time = 0;  // of the frames measured
  std::vector<ReducedSpan> reduced;     // where the reduced picture differs
  std::array<ViewedFlashes, 2> viewed;  // on a desktop screen, on a large one
  RunResult run;                        // how the run measured ended
  bool passes() const { return viewed[0].result.passes() && viewed[1].result.passes(); }
};

// The spans to reduce in a run on `profile` (both ways of seeing it), from one unseen analysis
// of the whole run's original picture: the reduced picture of a frame is the same whatever
// part of the run is shown.
std::vector<ReducedSpan> FindSpansToReduce(const Profile& profile, uint32_t free_memory_bytes);

// Plays the run unseen and measures every frame of it from `from` to `to` (with `reduce`, the
// reduced picture, its spans found by one run before and its filter run from the start).
FlashReport MeasureFlashes(const FlashRunSettings& settings);

// The report for people: a table of the spans that break a threshold, on each screen, and a
// last line that says whether the run passes.
std::string FlashReportText(const FlashReport& report);
// The same for programs, as one JSON object.
std::string FlashReportJson(const FlashReport& report);

}  // namespace tatitati
