// The page's poster for link previews: one frame of a run on the default machine as the native
// screenshot draws it (1600 x 1200, the 4:3 screen, each VGA pixel a block of 5 x 6), written
// as a PNG while the site is built.
//   tatitati_poster TIME_POINT OUTPUT.png
// TIME_POINT is any time the program takes ("title+1", "12.5", "f3750"); it stands for the frame
// it stands for everywhere (FirstFrameAt).

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/output/output_file.h"
#include "host/record/screenshot.h"
#include "machine/display.h"
#include "machine/machine.h"
#include "png/png.h"
#include "run/intro_run.h"
#include "run/run_map.h"
#include "run/time_point.h"

namespace tatitati {
namespace {

// Encodes the one frame wanted while the run hands it over, then stops the run.
class PosterFrame final : public FrameSink {
 public:
  explicit PosterFrame(int64_t number) : number_(number) {}

  void ShowFrame(const Frame& frame) override {
    if (frame.number != number_) return;
    png = EncodeIndexedPng(ScreenshotPicture(frame, Aspect::Vga));
    throw RunStopped{frame.time};
  }

  std::vector<uint8_t> png;

 private:
  int64_t number_;
};

int Main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TIME_POINT OUTPUT.png\n", argv[0]);
    return 2;
  }
  const std::optional<TimePoint> point = ParseTimePoint(argv[1]);
  if (!point) {
    std::fprintf(stderr, "%s: '%s' is not a time point\n", argv[0], argv[1]);
    return 2;
  }
  RunMapOnce map(DefaultProfile(), kDefaultFreeMemoryBytes);
  const std::optional<Ticks> time = ResolveTimePoints(point, std::nullopt, map)[0];
  if (!time) {
    std::fprintf(stderr, "%s: the run never reaches '%s'\n", argv[0], argv[1]);
    return 1;
  }
  PosterFrame poster(FirstFrameAt(*time));
  RunSetup setup;
  setup.sink = &poster;
  RunIntro(setup);
  if (poster.png.empty()) {
    std::fprintf(stderr, "%s: the run ends before '%s'\n", argv[0], argv[1]);
    return 1;
  }
  OutputFile out(argv[2], /*overwrite=*/true);
  out.Write(poster.png.data(), poster.png.size());
  out.Commit();
  return 0;
}

}  // namespace
}  // namespace tatitati

int main(int argc, char** argv) {
  try {
    return tatitati::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
