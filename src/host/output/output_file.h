#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tatitati {

// A file the program writes, made whole or not at all. A regular file is written under a
// temporary name of its own (made with O_EXCL beside the target), flushed to the disk and
// moved into place once complete, so a failure or an interruption leaves the target as it
// was. Without overwriting, an existing file is refused, and one that appears while the run
// writes is kept (the move never replaces it); with overwriting, the new file keeps the old
// one's permissions. A link at the target is never resolved by the program: one to a pipe or
// a device is opened by the kernel as named; one to a file or to nothing is refused, and with
// overwriting replaced by the new file as `mv` replaces it (its target is never written). A
// target that is no regular file (a pipe, a device, /dev/stdout) is opened once and written
// in order, never reopened. A stop signal (which the run takes without SA_RESTART) ends a
// wait for a pipe's reader or room in it with a failure.
// Every failure throws HostError naming the target and the reason.
class OutputFile {
 public:
  // Checks the target and creates the temporary file, so a missing folder or one without
  // permission shows at once, before any work. With `regular_only` the target is only ever a
  // regular file, written under its temporary name and moved into place: a pipe or a device
  // there (or a link to one) is refused, and the target is never opened, so that nothing
  // waits for a pipe's reader.
  OutputFile(const std::string& target, bool overwrite, bool regular_only = false);
  // What a file of `mode` (st_mode) is, for a message: "a pipe (FIFO)", "a device", ...
  static std::string KindOf(unsigned mode);
  // The program's standard output, written in place and never closed.
  static OutputFile StandardOutput();
  // Descriptor 1 was closed when the program started (and holds /dev/null since): writing
  // standard output fails with "cannot write standard output: it is closed".
  static void NoteStandardOutputClosed();
  static bool StandardOutputClosed();
  // "-", /dev/stdout, /dev/fd/1 or /proc/self/fd/1.
  static bool NamesStandardOutput(const std::string& name);
  ~OutputFile();  // removes the temporary file, unless committed
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& target() const { return target_; }
  // The descriptor the bytes go to, for a writer that writes them itself (FFmpeg).
  int fd() const { return fd_; }
  // True when the bytes go to a temporary regular file, which may be read and sought.
  bool seekable() const { return temporary_; }
  // The temporary file's name (only when seekable): for reading back what was written.
  const std::string& path() const { return path_; }

  void Write(const void* bytes, std::size_t size);
  void Close();   // the data is written and on the disk; checks that the system took it
  void Commit();  // closes and moves the file into place

  [[noreturn]] void Fail(const std::string& what) const;  // "cannot write <target>: <what>"
  [[noreturn]] void FailErrno(int error) const;

 private:
  std::string target_;
  std::string path_;
  std::string rename_to_;  // the file the target names
  int fd_ = -1;
  bool overwrite_ = false;
  bool temporary_ = false;  // path_ is ours to remove
  bool committed_ = false;
  bool keep_open_ = false;  // a descriptor the program did not open

  OutputFile() = default;
  void OpenInPlace();  // a pipe or a device, opened once as named
};

}  // namespace tatitati
