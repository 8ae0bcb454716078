#include "host/cli/trace_file.h"

namespace tatitati {

TraceFile::TraceFile(const std::string& path, bool overwrite) : file_(Open(path, overwrite)) {}

OutputFile TraceFile::Open(const std::string& path, bool overwrite) {
  if (path == "-") return OutputFile::StandardOutput();
  return OutputFile(path, overwrite);
}

}  // namespace tatitati
