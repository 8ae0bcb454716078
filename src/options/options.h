#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "machine/profile.h"
#include "run/cadence.h"
#include "run/geometry.h"
#include "run/time_point.h"

namespace tatitati {

// What --explain asks about: one pixel of a frame, or its palette.
struct ExplainTarget {
  bool palette = false;
  int x = 0;
  int y = 0;
  bool operator==(const ExplainTarget&) const = default;
};

struct Options {
  bool headless = false;
  std::optional<ExplainTarget> explain;  // --explain: what made a frame's pixel or palette
  std::string trace_path;                // empty: no trace; "-": standard output
  const Profile* profile = &DefaultProfile();
  uint32_t free_memory_bytes = kDefaultFreeMemoryBytes;
  std::optional<TimePoint> from;
  std::optional<TimePoint> to;
  // As given (in the command line, which outlives the options), for checking the description
  // a time point may carry.
  std::string_view from_text, to_text;

  // Window.
  std::optional<int> scale;
  bool fullscreen = false;
  bool keep_open = false;     // stay on the last frame at the end
  bool flash_warning = true;  // warn before the flashing (--no-flash-warning: not)
  bool osd_bar = true;        // the seek bar on a move and while paused (--no-osd-bar: not)
  double speed = 1.0;         // times real time
  bool loop = false;          // the whole run again and again
  std::optional<std::pair<TimePoint, TimePoint>> loop_span;  // an A-B loop
  Aspect aspect = Aspect::Vga;
  bool crt_look = false;        // --look crt: the monitor's beam lines (window and recordings)
  bool look_given = false;      // --look was given (else the window takes the look it was left in)
  std::string shots_dir = ".";  // where screenshots go
  VideoSync video_sync = VideoSync::Auto;  // how frames meet the display's refreshes
  std::optional<int> refresh_hz;           // --refresh: a fullscreen mode's rate; 0: auto

  // Recorder.
  std::string record_path;
  std::string_view record_format;  // --format: the kind, whatever the name says
  std::optional<int> fps;
  std::optional<Size> size;
  bool site_size = false;         // --size 4k: SiteSize, for the aspect
  bool site_preset = false;       // --preset site: an .mp4 at SiteSize and 60 fps, unless given
  std::optional<bool> subtitles;  // --subtitles all|none: a video's tracks of the intro's words
  bool quiet = false;
  std::optional<int> threads;  // a video's encoding threads in all

  // The flash report: measured instead of shown; its JSON file ("-": standard output; empty:
  // the table only), and the reduced-flash picture.
  bool flash_report = false;
  std::string flash_report_path;
  bool reduce_flashes = false;

  // --texts: every text the intro writes, as a table or JSON, instead of a run.
  enum class Texts { None, Plain, Json };
  Texts texts = Texts::None;

  // Files the program writes (recordings, exported assets).
  bool force = false;
  std::string export_assets_dir;
};

// The programs that read this command line: the native one takes every option; the browser
// build (the page, and node running it headless) takes those that need no window, file or
// encoder: --headless, --trace - (standard output), --machine and --free-memory.
enum class Build { Native, Web };

// What the command line asks for: a run with options, or an exit right away (after --help,
// --version, or an error already reported on standard error).
struct Command {
  std::optional<Options> options;
  int exit_code = 0;
  std::string error;  // a bad command line: what is wrong ("--machine: unknown machine ...")
};

// With `report_errors` false, a bad command line is only returned, not written to standard
// error: the page shows it on itself, where "Run with --help" means nothing.
Command ParseCommandLine(int argc, const char* const* argv, Build build = Build::Native,
                         bool report_errors = true);

// The options as --help lists them, for what documents the command line (the manual page).
struct OptionInfo {
  std::string_view name;   // "--trace"
  std::string_view value;  // what it takes, e.g. "FILE"; empty for a flag
  std::string_view help;
  bool web;           // the browser build takes it too
  std::string modes;  // the runs it goes with: "--record", "a window or --headless", ...
};
std::vector<OptionInfo> OptionTable();

// What --help prints.
std::string HelpText(Build build);

}  // namespace tatitati
