#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "run/geometry.h"
#include "run/intro_run.h"

namespace tatitati {

// What a recording's file is, by its name's extension.
enum class RecordFormat { Mp4, Mkv, Webm, Gif, Png };

std::optional<RecordFormat> RecordFormatOf(const std::string& path);
// The kind --format names ("mkv", "mp4", "webm", "gif", "png"), as ffmpeg's -f does.
std::optional<RecordFormat> RecordFormatNamed(const std::string& name);

// How long a recording goes on showing the screen a failed memory check leaves ("Low on
// memory" over the title): from the first recorded frame that shows it.
inline constexpr Ticks kLastScreenHold = 2 * kTicksPerSecond;

// What the user asks of a recording.
struct RecordSettings {
  std::string path;
  std::optional<int> fps;    // none: the VGA's own rate
  std::optional<Size> size;  // none: the kind's own default
  Aspect aspect = Aspect::Vga;
  bool quiet = false;             // no progress line
  bool force = false;             // an existing file may be replaced
  bool crt_look = false;          // the monitor's beam lines (CrtLook): not GIF, at least 600 rows
  bool reduce_flashes = false;    // the reduced-flash picture (FlashReducer): not GIF, sharp
  std::string format;             // --format: the kind, whatever the name says; "" for the name's
  int threads = 0;                // a video's encoding threads in all; 0: planned for the machine
  bool site_preset = false;       // --preset site: the last line says what it chose
  std::optional<bool> subtitles;  // --subtitles: a video's (the default), or none
};

// Checks the recorder's options before anything runs: prints what is wrong and returns 2, or
// returns 0.
int CheckRecordSettings(const RecordSettings& settings);

// Plays the run `setup` describes (from its show_from to its stop_at) as fast as it goes and
// records it to settings.path. Returns the program's exit code: the run's, 1 when the file
// cannot be written (HostError), or 128 + the signal when interrupted; an unfinished file is
// always removed.
int Record(const RecordSettings& settings, const RunSetup& setup);

}  // namespace tatitati
