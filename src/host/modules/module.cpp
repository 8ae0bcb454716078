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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "machine/crc32.h"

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
// for its group only where that is the owner's own group with no other member. A folder with
// the sticky bit (/tmp) lets others add names but not rename or remove those of its owner or
// root, which is what is checked of the names below it.
bool WritableByOthers(const struct stat& info) {
  if (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) return false;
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

// A descriptor closed when it goes.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int d) : fd(d) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The module's folder, opened from / one name at a time without following a link, each folder
// checked as it is opened (as ssh's StrictModes checks the folders of a user's keys): what is
// opened next is found in a folder that no one else may change. `folder` is absolute, its
// links resolved.
Descriptor OpenTrustedFolder(const fs::path& folder, const std::string& file) {
  Descriptor at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  fs::path reached = "/";
  struct stat info;
  if (at.fd < 0 || ::fstat(at.fd, &info) != 0)
    throw HostError(fmt::format("cannot load {}: /: {}", file, std::strerror(errno)));
  CheckTrusted(reached.string(), info, file);
  for (const fs::path& name : folder.relative_path()) {
    reached /= name;
    Descriptor next(::openat(at.fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) {
      const int error = errno;
      if (error == ELOOP || error == ENOTDIR)
        throw ModuleRefused(fmt::format("{} is not loaded: {} changed while it was checked", file,
                                        reached.string()));
      throw HostError(
          fmt::format("cannot load {}: {}: {}", file, reached.string(), std::strerror(error)));
    }
    if (::fstat(next.fd, &info) != 0)
      throw HostError(
          fmt::format("cannot load {}: {}: {}", file, reached.string(), std::strerror(errno)));
    CheckTrusted(reached.string(), info, file);
    at = std::move(next);
  }
  return at;
}

// The file holds every byte its ELF headers say it has: a file cut short would be mapped, and
// fault (SIGBUS) where its end is missing.
void CheckWhole(const std::vector<uint8_t>& bytes, const std::string& file) {
  const uint64_t size = bytes.size();
  Elf64_Ehdr header;
  if (size < sizeof header) Damaged(file, "it is not a 64-bit ELF shared object");
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    Damaged(file, "it is not a 64-bit ELF shared object");
  if (header.e_phentsize != sizeof(Elf64_Phdr) ||
      header.e_phoff + uint64_t{header.e_phnum} * sizeof(Elf64_Phdr) > size)
    Damaged(file, fmt::format("it is {} bytes, too short for its own program headers", size));
  uint64_t needed = header.e_shoff + uint64_t{header.e_shnum} * header.e_shentsize;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC)
      needed = std::max<uint64_t>(needed, segment.p_offset + segment.p_filesz);
  }
  if (needed > size)
    Damaged(file, fmt::format("it is {} bytes, and its headers say {}", size, needed));
}

}  // namespace

std::optional<uint32_t> ModuleChecksum(const std::vector<uint8_t>& bytes, uint32_t* stored) {
  Elf64_Ehdr header;
  if (bytes.size() < sizeof header) return std::nullopt;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_phentsize != sizeof(Elf64_Phdr) ||
      header.e_phoff + uint64_t{header.e_phnum} * sizeof(Elf64_Phdr) > bytes.size())
    return std::nullopt;
  // The section headers' place and number change when the file is stripped or the sum added:
  // left out of the sum, as are the sections that are not loaded.
  std::vector<uint8_t> copy(bytes);
  Elf64_Ehdr* const own = reinterpret_cast<Elf64_Ehdr*>(copy.data());
  own->e_shoff = 0;
  own->e_shnum = 0;
  own->e_shstrndx = 0;
  std::vector<uint8_t> summed(copy.begin(), copy.begin() + sizeof header);
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type != PT_LOAD) continue;
    if (segment.p_offset > bytes.size() || segment.p_filesz > bytes.size() - segment.p_offset)
      return std::nullopt;
    const auto start = copy.begin() + static_cast<std::ptrdiff_t>(segment.p_offset);
    summed.insert(summed.end(), start, start + static_cast<std::ptrdiff_t>(segment.p_filesz));
  }
  const uint32_t sum = Crc32(summed.data(), summed.size());
  if (stored) {
    // The sum the build stored: the 4 bytes of the section kModuleSumSection.
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum ||
        header.e_shoff > bytes.size() ||
        uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) > bytes.size() - header.e_shoff)
      return std::nullopt;
    auto section = [&](int i) {
      Elf64_Shdr s;
      std::memcpy(&s, bytes.data() + header.e_shoff + i * sizeof s, sizeof s);
      return s;
    };
    const Elf64_Shdr names = section(header.e_shstrndx);
    if (names.sh_offset > bytes.size() || names.sh_size > bytes.size() - names.sh_offset)
      return std::nullopt;
    bool found = false;
    for (int i = 0; i < header.e_shnum && !found; ++i) {
      const Elf64_Shdr s = section(i);
      const std::string_view wanted = kModuleSumSection;
      if (s.sh_name >= names.sh_size || names.sh_size - s.sh_name <= wanted.size() ||
          std::memcmp(bytes.data() + names.sh_offset + s.sh_name, wanted.data(),
                      wanted.size() + 1) != 0)
        continue;
      if (s.sh_size != 4 || s.sh_offset > bytes.size() - 4) return std::nullopt;
      std::memcpy(stored, bytes.data() + s.sh_offset, 4);
      found = true;
    }
    if (!found) return std::nullopt;
  }
  return sum;
}

void* LoadModuleEntry(const std::string& file, const char* entry, const std::string& build_path) {
  const fs::path path = ModulePath(file, build_path);
  // Every folder from / down to the module's, then the module in it, each checked on the
  // descriptor it is opened as: a folder that others may change could be swapped for theirs
  // between a check by name and the load.
  std::error_code error;
  const fs::path folder = fs::canonical(path.parent_path(), error);
  if (error)
    throw HostError(fmt::format("cannot load {}: {}: {}", file, path.string(), error.message()));
  const Descriptor at = OpenTrustedFolder(folder, file);
  const Descriptor module(
      ::openat(at.fd, path.filename().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (module.fd < 0) {
    const int failure = errno;
    if (failure == ELOOP)
      throw ModuleRefused(fmt::format("{} is not loaded: {} is a link", file, path.string()));
    throw HostError(
        fmt::format("cannot load {}: {}: {}", file, path.string(), std::strerror(failure)));
  }
  struct stat info;
  if (::fstat(module.fd, &info) != 0) Damaged(file, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) Damaged(file, fmt::format("{} is not a file", path.string()));
  CheckTrusted(path.string(), info, file);
  // The file whole, and as the build made it: its sum of every byte the loader maps, checked
  // before any is mapped (a module cut short would fault where its end is missing, a damaged
  // one end the program in the loader's own assertions).
  constexpr off_t kMostBytes = off_t{256} << 20;
  if (info.st_size > kMostBytes)
    Damaged(file, fmt::format("it is {} bytes, more than a module of this program", info.st_size));
  std::vector<uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  for (std::size_t got = 0; got < bytes.size();) {
    const ssize_t n =
        ::pread(module.fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n <= 0) Damaged(file, n < 0 ? std::strerror(errno) : "it was cut short while read");
    got += static_cast<std::size_t>(n);
  }
  CheckWhole(bytes, file);
  uint32_t stored = 0;
  const std::optional<uint32_t> sum = ModuleChecksum(bytes, &stored);
  if (!sum) Damaged(file, "its headers hold no sum of its contents");
  if (*sum != stored) Damaged(file, "its contents are not those the build made");
  // Loaded from the descriptor checked, never by its name again.
  const std::string opened = fmt::format("/proc/self/fd/{}", module.fd);
  void* handle = ::dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::string why = ::dlerror();
    for (std::size_t at_name = why.find(opened); at_name != std::string::npos;
         at_name = why.find(opened))
      why.replace(at_name, opened.size(), path.string());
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
  void* address = ::dlsym(handle, entry);
  if (!address) Damaged(file, fmt::format("it has no entry {}", entry));
  return address;
}

}  // namespace tatitati
