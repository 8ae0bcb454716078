#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "machine/trace.h"

namespace tatitati {

// A trace written to a file, or to standard output for "-". Every write and the close are
// checked: a failure throws HostError naming the file and the reason, so a trace is never
// silently short.
class TraceFile final : public TraceOutput {
 public:
  explicit TraceFile(const std::string& path);
  ~TraceFile() override;
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  void Write(std::string_view bytes) override;
  void Close();

 private:
  [[noreturn]] void Fail(const char* what);
  std::string path_;
  std::FILE* file_ = nullptr;
  bool is_stdout_ = false;
};

}  // namespace tatitati
