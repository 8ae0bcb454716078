#pragma once

#include <optional>
#include <string>

#include "host/intro_run.h"
#include "host/options.h"

namespace tatitati {

// What a recording's file is, by its name's extension.
enum class RecordFormat { Mp4, Mkv, Webm, Gif, Png };

std::optional<RecordFormat> RecordFormatOf(const std::string& path);

// Checks the recorder's options before anything runs: prints what is wrong and returns 2, or
// returns 0.
int CheckRecordOptions(const Options& o);

// Plays the run `setup` describes (from its show_from to its stop_at) as fast as it goes and
// records it to o.record_path. Returns the program's exit code: the run's, 1 when the file
// cannot be written (HostError), or 128 + the signal when interrupted; an unfinished file is
// always removed.
int Record(const Options& o, const RunSetup& setup);

}  // namespace tatitati
