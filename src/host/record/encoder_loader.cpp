#include <dlfcn.h>
#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "host/record/encoder.h"
#include "host/record/encoder_module.h"
#include "run/host_error.h"

namespace tatitati {
namespace {

constexpr const char* kModuleFile = "tatitati-encoder.so";

// The module beside the program, or where the build put it (for the tests and benchmarks, which
// live in folders of their own).
MakeEncoderFunction LoadVideoModule() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  std::string tried;
  for (const std::filesystem::path& path :
       {error ? std::filesystem::path(kModuleFile) : program.parent_path() / kModuleFile,
        std::filesystem::path(TATITATI_ENCODER_MODULE)}) {
    if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      if (void* entry = ::dlsym(module, kEncoderModuleEntry))
        return reinterpret_cast<MakeEncoderFunction>(entry);
    }
    tried += fmt::format("\n  {}: {}", path.string(), ::dlerror());
  }
  throw HostError("cannot load the video encoder module (FFmpeg):" + tried);
}

}  // namespace

std::unique_ptr<FrameWriter> MakeEncoderWriter(const EncoderSettings& settings,
                                               const std::string& target, bool overwrite) {
  static const MakeEncoderFunction make = LoadVideoModule();
  return std::unique_ptr<FrameWriter>(make(settings, target, overwrite));
}

}  // namespace tatitati
