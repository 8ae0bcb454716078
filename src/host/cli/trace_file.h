#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/output/output_file.h"
#include "machine/trace.h"

namespace tatitati {

// The call trace's file, or standard output for "-". Written whole or not at all like every
// other output: the file takes its name only when the run has ended and Commit is called.
class TraceFile final : public TraceOutput {
 public:
  TraceFile(const std::string& path, bool overwrite);

  void Write(std::string_view bytes) override { file_.Write(bytes.data(), bytes.size()); }
  void Commit() { file_.Commit(); }
  // Says on standard error what was written, once committed: "wrote t.jsonl (3.1 MB, 20,345
  // lines)" (nothing for standard output, whose bytes are the reader's).
  void SayWritten(std::optional<uint32_t> lines) const;
  // The temporary file the trace is written to until Commit; "" when it is written in place.
  std::string TemporaryPath() const { return file_.seekable() ? file_.path() : std::string(); }

 private:
  static OutputFile Open(const std::string& path, bool overwrite);
  OutputFile file_;
  std::string path_;  // as given; "-" for standard output
};

}  // namespace tatitati
