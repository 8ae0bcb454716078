#include "host/modules/module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tatitati {
namespace {

namespace fs = std::filesystem;

// The one place a module is looked for (see LoadModuleEntry).
fs::path ModulePath(const std::string& file, const std::string& build_path) {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error)
    throw HostError(fmt::format("cannot load {}: the program's own path is unknown: {}", file,
                                error.message()));
  const fs::path folder = program.parent_path();
  const fs::path installed = (folder / ".." / "lib" / "tatitati").lexically_normal();
  if (!build_path.empty() && !fs::is_directory(installed, error)) {
    const fs::path tree = fs::path(build_path).parent_path();
    const fs::path inside = folder.lexically_relative(tree);
    if (!inside.empty() && *inside.begin() != "..") return build_path;
  }
  return installed / file;
}

// Whether only its owner and root may change what `info` describes: no write for others, and
// for its group only where that is the owner's own group with no other member.
bool WritableByOthers(const struct stat& info) {
  if (info.st_mode & S_IWOTH) return true;
  if (!(info.st_mode & S_IWGRP) || info.st_gid == 0) return false;
  const struct passwd* owner = ::getpwuid(info.st_uid);
  const struct group* group = ::getgrgid(info.st_gid);
  return !owner || !group || owner->pw_gid != info.st_gid || group->gr_mem[0] != nullptr;
}

void CheckTrusted(const std::string& what, const struct stat& info, const std::string& file) {
  const uid_t user = ::geteuid();
  if (info.st_uid != 0 && info.st_uid != user)
    throw ModuleRefused(fmt::format(
        "{} is not loaded: {} belongs to another user (uid {}), not to root or to this one", file,
        what, info.st_uid));
  if (WritableByOthers(info))
    throw ModuleRefused(fmt::format(
        "{} is not loaded: {} may be written by other users; only its owner and root may "
        "(chmod go-w)",
        file, what));
}

[[noreturn]] void Damaged(const std::string& file, const std::string& why) {
  throw ModuleRefused(fmt::format("{} is damaged: {}; reinstall", file, why));
}

// The file read at `fd` holds every byte its ELF headers say it has: a file cut short would be
// mapped, and fault (SIGBUS) where its end is missing.
void CheckWhole(int fd, off_t size, const std::string& file) {
  Elf64_Ehdr header;
  if (::pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    Damaged(file, "it is not a 64-bit ELF shared object");
  if (header.e_phentsize != sizeof(Elf64_Phdr) ||
      header.e_phoff + uint64_t{header.e_phnum} * sizeof(Elf64_Phdr) > static_cast<uint64_t>(size))
    Damaged(file, fmt::format("it is {} bytes, too short for its own program headers", size));
  uint64_t needed = header.e_shoff + uint64_t{header.e_shnum} * header.e_shentsize;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (::pread(fd, &segment, sizeof segment,
                static_cast<off_t>(header.e_phoff + i * sizeof segment)) !=
        static_cast<ssize_t>(sizeof segment))
      Damaged(file, "its program headers cannot be read");
    if (segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC)
      needed = std::max<uint64_t>(needed, segment.p_offset + segment.p_filesz);
  }
  if (needed > static_cast<uint64_t>(size))
    Damaged(file, fmt::format("it is {} bytes, and its headers say {}", size, needed));
}

}  // namespace

void* LoadModuleEntry(const std::string& file, const char* entry, const std::string& build_path) {
  const fs::path path = ModulePath(file, build_path);
  // The folder first: a module in a folder others may write could be replaced at any time.
  struct stat info;
  const fs::path folder = path.parent_path();
  if (::stat(folder.c_str(), &info) == 0) CheckTrusted(folder.string(), info, file);
  // The file itself: the user's or root's, whole.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP)
      throw ModuleRefused(fmt::format("{} is not loaded: {} is a link", file, path.string()));
    throw HostError(
        fmt::format("cannot load {}: {}: {}", file, path.string(), std::strerror(error)));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &info) != 0) Damaged(file, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) Damaged(file, fmt::format("{} is not a file", path.string()));
  CheckTrusted(path.string(), info, file);
  CheckWhole(fd, info.st_size, file);
  // Opened by its name, as checked: its folder is writable only by those the module is trusted
  // from anyway.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const std::string why = ::dlerror();
    // A library it needs (FFmpeg, SDL) is missing: the module is whole, the system lacks it.
    if (why.find("cannot open shared object file") != std::string::npos &&
        why.find(path.string() + ":") != 0)
      throw HostError(fmt::format("cannot load {}: {}", file, why));
    if (why.find("failed to map segment") != std::string::npos ||
        why.find("Cannot allocate memory") != std::string::npos) {
      struct rlimit limit;
      const bool limited = ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
      throw ModuleRefused(
          limited ? fmt::format("cannot load {}: the memory limit of {} MB (ulimit -v) leaves no "
                                "room to map it and its libraries; raise the limit",
                                file, limit.rlim_cur >> 20)
                  : fmt::format("cannot load {}: not enough memory to map it: {}", file, why));
    }
    Damaged(file, why);
  }
  void* address = ::dlsym(module, entry);
  if (!address) Damaged(file, fmt::format("it has no entry {}", entry));
  return address;
}

}  // namespace tatitati
