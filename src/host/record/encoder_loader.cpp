#include <dlfcn.h>
#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "host/record/encoder.h"
#include "host/record/encoder_module.h"
#include "run/host_error.h"

namespace tatitati {
namespace {

constexpr const char* kModuleFile = "tatitati-encoder.so";

// Where the module may be: beside the program (a build tree), in ../lib/tatitati/ relative to
// the program's folder (an installed program, wherever it was installed), and where the build
// put it (for the tests and benchmarks, which live in folders of their own; a package's build
// leaves that path out).
std::vector<std::filesystem::path> ModulePaths() {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    paths.emplace_back(kModuleFile);
  } else {
    const auto folder = program.parent_path();
    paths.push_back(folder / kModuleFile);
    paths.push_back((folder / ".." / "lib" / "tatitati" / kModuleFile).lexically_normal());
  }
#ifdef TATITATI_ENCODER_MODULE
  paths.emplace_back(TATITATI_ENCODER_MODULE);
#endif
  return paths;
}

MakeEncoderFunction LoadVideoModule() {
  std::string tried;
  for (const std::filesystem::path& path : ModulePaths()) {
    if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      if (void* entry = ::dlsym(module, kEncoderModuleEntry))
        return reinterpret_cast<MakeEncoderFunction>(entry);
    }
    tried += fmt::format("\n  {}: {}", path.string(), ::dlerror());
  }
  throw HostError(fmt::format(
      "cannot load the video encoder module (FFmpeg), {} beside the program or in "
      "../lib/tatitati/ relative to its folder; .gif and .png recordings need no module:{}",
      kModuleFile, tried));
}

}  // namespace

std::unique_ptr<FrameWriter> MakeEncoderWriter(const EncoderSettings& settings,
                                               const std::string& target, bool overwrite) {
  static const MakeEncoderFunction make = LoadVideoModule();
  return std::unique_ptr<FrameWriter>(make(settings, target, overwrite));
}

}  // namespace tatitati
