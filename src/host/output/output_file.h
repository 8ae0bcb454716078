#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tatitati {

// A file the program writes, made whole or not at all: it is written under a temporary name
// beside its target and renamed into place once complete, so a failure or an interruption
// leaves the target as it was. An existing file is refused unless overwriting is allowed. A
// target that exists but is no regular file (a device, a pipe) is written directly.
// Every failure throws HostError naming the target and the reason.
class OutputFile {
 public:
  // Checks the target and creates the temporary file, so a missing folder or one without
  // permission shows at once, before any work.
  OutputFile(const std::string& target, bool overwrite);
  // The program's standard output, written in place and never closed.
  static OutputFile StandardOutput();
  ~OutputFile();  // removes the temporary file, unless committed
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& target() const { return target_; }
  // Where the bytes go for a writer that opens the file itself (FFmpeg): the temporary name,
  // or the target when it is written directly. Call Close first.
  const std::string& path() const { return path_; }

  void Write(const void* bytes, std::size_t size);
  void Close();   // the data is written; checks that the system took it
  void Commit();  // closes and moves the file into place

  [[noreturn]] void Fail(const std::string& what) const;  // "cannot write <target>: <what>"
  [[noreturn]] void FailErrno(int error) const;

 private:
  std::string target_;
  std::string path_;
  std::string rename_to_;  // the file the target names
  int fd_ = -1;
  bool temporary_ = false;  // path_ is ours to remove
  bool committed_ = false;
  bool keep_open_ = false;  // a descriptor the program did not open

  OutputFile() = default;
};

}  // namespace tatitati
