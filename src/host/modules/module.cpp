#include "host/modules/module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "run/host_error.h"

namespace tatitati {
namespace {

std::vector<std::filesystem::path> ModulePaths(const std::string& file,
                                               const std::string& build_path) {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    paths.emplace_back(file);
  } else {
    const auto folder = program.parent_path();
    paths.push_back(folder / file);
    paths.push_back((folder / ".." / "lib" / "tatitati" / file).lexically_normal());
  }
  if (!build_path.empty()) paths.emplace_back(build_path);
  return paths;
}

}  // namespace

void* LoadModuleEntry(const std::string& file, const char* entry, const std::string& build_path) {
  std::string tried;
  for (const std::filesystem::path& path : ModulePaths(file, build_path)) {
    if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      if (void* address = ::dlsym(module, entry)) return address;
    }
    tried += "\n  " + path.string() + ": " + ::dlerror();
  }
  throw HostError("cannot load " + file +
                  " beside the program or in ../lib/tatitati/ relative to its folder:" + tried);
}

}  // namespace tatitati
