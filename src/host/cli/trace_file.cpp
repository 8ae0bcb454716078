/*
 * Opens the trace's output, a named file or standard output, and words the message that reports
 * its size and line count.
 */
#include "host/cli/trace_file.h"

#include <fmt/format.h>

#include <filesystem>

#include "run/program.h"

namespace tatitati {

TraceFile::TraceFile(const std::string& path, bool overwrite)
    : file_(Open(path, overwrite)), path_(path) {}

OutputFile TraceFile::Open(const std::string& path, bool overwrite) {
  if (path == "-") return OutputFile::StandardOutput();
  return OutputFile(path, overwrite);
}

void TraceFile::SayWritten(std::optional<uint32_t> lines) const {
  const std::string& path = path_;
  if (path == "-") return;
  std::error_code ec;
  std::string size;
  // Only a regular file has a size to report; otherwise the message does without it.
  if (std::filesystem::is_regular_file(path, ec))
    if (const auto bytes = std::filesystem::file_size(path, ec); !ec)
      size = FormatBytes(bytes) + ", ";
  // Without a line count the trailing ", " is cut off: "3.1 MB, " becomes "3.1 MB".
  if (lines)
    size += fmt::format("{} {}", FormatCount(*lines), *lines == 1 ? "line" : "lines");
  else if (!size.empty())
    size.resize(size.size() - 2);
  Say(size.empty() ? "wrote " + path : fmt::format("wrote {} ({})", path, size));
}

}  // namespace tatitati
