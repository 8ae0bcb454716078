#include "host/output/output_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "host/common/host_error.h"

namespace tatitati {
namespace {

bool standard_output_closed = false;

mode_t LinkMode(const std::string& name) {
  struct stat info;
  return ::lstat(name.c_str(), &info) == 0 ? info.st_mode : 0;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Starts the disk writing a regular file's bytes, every few megabytes of it, while the run goes
// on: the flush before the file is moved into place then waits only for the last of them. Only
// a hint: the flush still checks that everything was written.
void StartWriteback(int fd, std::size_t just_written) {
  constexpr off_t kStep = off_t{4} << 20;
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end < 0 || end / kStep == (end - static_cast<off_t>(just_written)) / kStep) return;
  (void)::sync_file_range(fd, 0, end / kStep * kStep, SYNC_FILE_RANGE_WRITE);
}

// The descriptor a name stands for when it names one of the program's own (/dev/stdout,
// /dev/fd/3): written through a copy of it, so that what the shell opened is kept as it is.
std::optional<int> OwnDescriptor(std::string_view name) {
  if (name == "/dev/stdin") return 0;
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = name.substr(prefix.size());
    int fd = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
    if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty()) return fd;
  }
  return std::nullopt;
}

// The temporary's file name for `base`: hidden, beside it, and no longer than the folder
// allows (a long name is cut, at a whole UTF-8 character).
std::string TemporaryName(const std::string& folder, const std::string& base) {
  constexpr std::string_view kSuffix = ".part-XXXXXX";
  long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (most <= 0) most = NAME_MAX;
  std::string kept = base;
  const std::size_t room = static_cast<std::size_t>(most) - 1 - kSuffix.size();
  if (kept.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) --cut;
    kept.resize(cut);
  }
  return "." + kept + std::string(kSuffix);
}

}  // namespace

std::string OutputFile::KindOf(unsigned mode) {
  if (S_ISREG(mode)) return "a file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a link";
  return "a device";
}

OutputFile::OutputFile(const std::string& target, bool overwrite, bool regular_only)
    : target_(target), overwrite_(overwrite) {
  namespace fs = std::filesystem;
  if (target.empty()) Fail("no file name");
  if (const auto own = OwnDescriptor(target)) {
    if (regular_only) Fail("it is a descriptor, not a regular file");
    if (*own == STDOUT_FILENO && standard_output_closed) {
      target_ = "standard output";
      Fail("it is closed");
    }
    fd_ = ::fcntl(*own, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) FailErrno(errno);
    path_ = target;
    return;
  }
  // The target as the path names it: a link there is never resolved by the program, so that
  // the kernel's own rules for links (protected_symlinks) apply to whatever is opened.
  struct stat info;
  const bool present = ::lstat(target.c_str(), &info) == 0;
  if (!present && errno == ELOOP) FailErrno(errno);
  if (present && S_ISLNK(info.st_mode)) {
    struct stat named;
    const int missing = ::stat(target.c_str(), &named) == 0 ? 0 : errno;
    if (missing == ELOOP) FailErrno(missing);
    if (!missing && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
      if (regular_only)
        Fail(fmt::format("it is a link to {}, not to a regular file", KindOf(named.st_mode)));
      // A link to a pipe or a device (so.mkv -> /dev/stdout): opened by the kernel, as named.
      OpenInPlace();
      return;
    }
    // A link to a file, or to nothing: replaced by the new file as `mv` would, with --force.
    if (!overwrite)
      Fail(!missing ? "it is a link to another file (--force replaces the link)"
                    : "it is a link to a missing file (--force replaces the link)");
  } else if (present) {
    if (S_ISDIR(info.st_mode)) Fail("it is a folder");
    if (S_ISREG(info.st_mode) && !overwrite) Fail("it exists (--force overwrites it)");
    // A device or a pipe holds no file to lose: it is opened once and written as it is.
    if (!S_ISREG(info.st_mode)) {
      if (regular_only) Fail(fmt::format("it is {}, not a regular file", KindOf(info.st_mode)));
      OpenInPlace();
      return;
    }
  }
  const fs::path where = target;
  const fs::path parent = where.parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  const std::string name =
      (fs::path(folder) / TemporaryName(folder, where.filename().string())).string();
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // O_EXCL: a name that exists, or a link planted there, is never opened; another is tried.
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

void OutputFile::OpenInPlace() {
  path_ = target_;
  // Without SA_RESTART a signal ends a wait for a pipe's reader: EINTR stops the run.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) FailErrno(errno);
  // A link to /dev/stdout while descriptor 1 holds the /dev/null put there for a closed one.
  struct stat opened, out;
  if (standard_output_closed && ::fstat(fd_, &opened) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
      opened.st_dev == out.st_dev && opened.st_ino == out.st_ino && S_ISLNK(LinkMode(target_))) {
    target_ = "standard output";
    Fail("it is closed");
  }
}

void OutputFile::NoteStandardOutputClosed() {
  standard_output_closed = true;
}

bool OutputFile::StandardOutputClosed() {
  return standard_output_closed;
}

bool OutputFile::NamesStandardOutput(const std::string& name) {
  return name == "-" || OwnDescriptor(name) == STDOUT_FILENO;
}

OutputFile OutputFile::StandardOutput() {
  OutputFile out;
  out.target_ = out.path_ = "standard output";
  if (standard_output_closed) out.Fail("it is closed");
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
      overwrite_(other.overwrite_),
      temporary_(other.temporary_),
      committed_(other.committed_),
      keep_open_(other.keep_open_) {
  other.fd_ = -1;
  other.temporary_ = false;
}

void OutputFile::Write(const void* bytes, std::size_t size) {
  if (fd_ < 0) Fail("written after it was closed");
  const auto* p = static_cast<const uint8_t*>(bytes);
  const std::size_t written = size;
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    // EINTR: one of the run's stop signals came while a pipe was full; the run stops.
    if (n < 0) FailErrno(errno);
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  if (temporary_) StartWriteback(fd_, written);
}

void OutputFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (keep_open_) return;
  if (temporary_) {
    // With --force the new file takes the old one's permissions.
    struct stat old;
    if (overwrite_ && ::lstat(rename_to_.c_str(), &old) == 0 && S_ISREG(old.st_mode))
      (void)::fchmod(fd, old.st_mode & 07777);
    if (::fsync(fd) != 0) {
      const int error = errno;
      ::close(fd);
      FailErrno(error);
    }
  }
  if (::close(fd) != 0 && errno != EINTR) FailErrno(errno);
}

void OutputFile::Commit() {
  Close();
  if (!temporary_ || committed_) return;
  const unsigned flags = overwrite_ ? 0 : RENAME_NOREPLACE;
  int moved = ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, rename_to_.c_str(), flags);
  if (moved != 0 && flags != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without RENAME_NOREPLACE: a hard link is made only where no name is.
    moved = ::link(path_.c_str(), rename_to_.c_str());
    if (moved == 0) ::unlink(path_.c_str());
  }
  if (moved != 0) {
    if (errno == EEXIST)
      Fail(
          "a file of that name appeared while the run was writing; it is kept and this one "
          "was not written");
    FailErrno(errno);
  }
  committed_ = true;
  // The new name on the disk too.
  const std::string folder = std::filesystem::path(rename_to_).parent_path().string();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
}

void OutputFile::Fail(const std::string& what) const {
  throw HostError(fmt::format("cannot write {}: {}", target_, what));
}

void OutputFile::FailErrno(int error) const {
  Fail(std::strerror(error));
}

}  // namespace tatitati
