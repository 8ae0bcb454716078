#include <dlfcn.h>
#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "host/host_error.h"
#include "host/record_video.h"
#include "host/video_module.h"

namespace tatitati {
namespace {

constexpr const char* kModuleFile = "tatitati-video.so";

// The module beside the program, or where the build put it (for the tests and benchmarks, which
// live in folders of their own).
MakeVideoWriterFunction LoadVideoModule() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  std::string tried;
  for (const std::filesystem::path& path :
       {error ? std::filesystem::path(kModuleFile) : program.parent_path() / kModuleFile,
        std::filesystem::path(TATITATI_VIDEO_MODULE)}) {
    if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      if (void* entry = ::dlsym(module, kVideoModuleEntry))
        return reinterpret_cast<MakeVideoWriterFunction>(entry);
    }
    tried += fmt::format("\n  {}: {}", path.string(), ::dlerror());
  }
  throw HostError("cannot load the video recorder (FFmpeg) module:" + tried);
}

}  // namespace

std::unique_ptr<FrameWriter> MakeVideoWriter(const VideoSettings& settings,
                                             const std::string& target, bool overwrite) {
  static const MakeVideoWriterFunction make = LoadVideoModule();
  return std::unique_ptr<FrameWriter>(make(settings, target, overwrite));
}

}  // namespace tatitati
