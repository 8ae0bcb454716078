#include "host/output/output_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "run/host_error.h"

namespace tatitati {
namespace {

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& target, bool overwrite) : target_(target) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // A link is followed, so that the file it names is replaced and the link stays.
  fs::path where = target;
  if (fs::is_symlink(where, ignored)) where = fs::weakly_canonical(where, ignored);
  struct stat info;
  if (::stat(where.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) Fail("it is a folder");
    // A device or a pipe holds no file to lose: it is written as it is.
    if (S_ISREG(info.st_mode) && !overwrite) Fail("it exists (--force overwrites it)");
    if (!S_ISREG(info.st_mode)) {
      path_ = where.string();
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) FailErrno(errno);
      return;
    }
  }
  const fs::path folder = where.parent_path();
  const fs::path temporary = (folder.empty() ? fs::path(".") : folder) /
                             fmt::format(".{}.part-XXXXXX", where.filename().string());
  const std::string name = temporary.string();
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  fd_ = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd_ < 0) FailErrno(errno);
  path_ = buffer.data();
  temporary_ = true;
  rename_to_ = where.string();
  if (::fchmod(fd_, NewFileMode()) != 0) {
    const int error = errno;
    ::close(fd_);
    ::unlink(path_.c_str());
    FailErrno(error);
  }
}

OutputFile OutputFile::StandardOutput() {
  OutputFile out;
  out.target_ = out.path_ = "standard output";
  out.fd_ = STDOUT_FILENO;
  out.keep_open_ = true;
  return out;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0 && !keep_open_) ::close(fd_);
  if (temporary_ && !committed_) ::unlink(path_.c_str());
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      rename_to_(std::move(other.rename_to_)),
      fd_(other.fd_),
      temporary_(other.temporary_),
      committed_(other.committed_),
      keep_open_(other.keep_open_) {
  other.fd_ = -1;
  other.temporary_ = false;
}

void OutputFile::Write(const void* bytes, std::size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailErrno(errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

void OutputFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (keep_open_) return;
  if (::close(fd) != 0) FailErrno(errno);
}

void OutputFile::Commit() {
  Close();
  if (!temporary_ || committed_) return;
  if (::rename(path_.c_str(), rename_to_.c_str()) != 0) FailErrno(errno);
  committed_ = true;
}

void OutputFile::Fail(const std::string& what) const {
  throw HostError(fmt::format("cannot write {}: {}", target_, what));
}

void OutputFile::FailErrno(int error) const {
  Fail(std::strerror(error));
}

}  // namespace tatitati
