// Writes one frame of a native headless run as 320 x 200 RGBA bytes (row by row, components
// widened as every host widens them) to standard output, for the browser test to compare with
// the page's canvas:
//   tatitati_native_frame FRAME_NUMBER [MACHINE [FREE_MEMORY_BYTES]]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/display.h"
#include "run/colour.h"
#include "run/intro_run.h"

namespace tatitati {
namespace {

class CaptureFrame final : public FrameSink {
 public:
  explicit CaptureFrame(int64_t number) : number_(number) {}

  void ShowFrame(const Frame& frame) override {
    if (frame.number < number_) return;
    rgba.resize(kScreenBytes * 4);
    for (int i = 0; i < kScreenBytes; ++i) {
      const uint8_t* rgb = frame.palette + 3 * frame.indices[i];
      for (int c = 0; c < 3; ++c) rgba[4 * i + c] = WidenComponent(rgb[c]);
      rgba[4 * i + 3] = 255;
    }
    throw RunStopped{frame.time};
  }

  std::vector<uint8_t> rgba;

 private:
  int64_t number_;
};

int Main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s FRAME_NUMBER [MACHINE [FREE_MEMORY_BYTES]]\n", argv[0]);
    return 2;
  }
  RunSetup setup;
  if (argc > 2 && !(setup.profile = FindProfile(argv[2]))) {
    std::fprintf(stderr, "%s: unknown machine '%s'\n", argv[0], argv[2]);
    return 2;
  }
  if (argc > 3) setup.free_memory_bytes = static_cast<uint32_t>(std::stoul(argv[3]));
  CaptureFrame capture(std::stoll(argv[1]));
  setup.sink = &capture;
  RunIntro(setup);
  if (capture.rgba.empty()) {
    std::fprintf(stderr, "%s: the run ended before frame %s\n", argv[0], argv[1]);
    return 1;
  }
  return std::fwrite(capture.rgba.data(), 1, capture.rgba.size(), stdout) == capture.rgba.size()
             ? 0
             : 1;
}

}  // namespace
}  // namespace tatitati

int main(int argc, char** argv) {
  return tatitati::Main(argc, argv);
}
