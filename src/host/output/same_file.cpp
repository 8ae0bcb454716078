#include "host/output/same_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace tatitati {
namespace {

std::string Named(const std::string& name) {
  return name == "-" ? std::string("/dev/stdout") : name;
}

}  // namespace

std::string NormalPath(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path path = fs::absolute(Named(name), error).lexically_normal();
  if (path.filename().empty()) path = path.parent_path();
  // The folder's links resolved, the name itself kept: a link at the target is its own file.
  const fs::path folder = fs::weakly_canonical(path.parent_path(), error);
  return (error ? path : folder / path.filename()).string();
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat one, other;
  if (::stat(Named(a).c_str(), &one) == 0 && ::stat(Named(b).c_str(), &other) == 0)
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
  return NormalPath(a) == NormalPath(b);
}

}  // namespace tatitati
