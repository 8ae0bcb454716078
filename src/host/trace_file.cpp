/*
 * Writes trace bytes to a stdio stream, either a file it opened or standard output, which it
 * flushes but never closes. Close reports errors that buffering held back until the end; the
 * destructor closes a file still open but reports nothing.
 */
#include "host/trace_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "host/host_error.h"

namespace tatitati {

TraceFile::TraceFile(const std::string& path) : path_(path) {
  if (path == "-") {
    file_ = stdout;
    is_stdout_ = true;
    path_ = "standard output";
    return;
  }
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) Fail("cannot open");
}

TraceFile::~TraceFile() {
  if (file_ && !is_stdout_) std::fclose(file_);
}

void TraceFile::Write(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) Fail("cannot write");
}

void TraceFile::Close() {
  if (!file_) return;
  std::FILE* f = file_;
  // Cleared before anything can throw, so the destructor does not close the stream a second time.
  file_ = nullptr;
  if (is_stdout_) {
    if (std::fflush(f) != 0 || std::ferror(f)) Fail("cannot write");
  } else if (std::fclose(f) != 0) {
    Fail("cannot write");
  }
}

void TraceFile::Fail(const char* what) {
  // Saved first, as formatting the message may change errno.
  const int error = errno;
  throw HostError(fmt::format("trace: {} {}: {}", what, path_, std::strerror(error)));
}

}  // namespace tatitati
