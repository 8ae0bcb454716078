// What the browser test compares the page with, from a native headless run:
//   tatitati_native_frame FRAME_NUMBER [MACHINE [FREE_MEMORY_BYTES]]
// writes one frame as 320 x 200 RGBA bytes (row by row, components widened as every host
// widens them) to standard output; the frame after the last retrace is the screen the program
// left, when it ends in the graphics mode (the memory check's message).
//   tatitati_native_frame map [MACHINE [FREE_MEMORY_BYTES]]
// writes the run's map as JSON: each scene's start in ticks (null when it does not start), the
// number of the last retrace, the end time in ticks, the exit code and whether the program left
// a picture on the screen.
//   tatitati_native_frame crt WIDTH HEIGHT FRAME_NUMBER
// writes the frame with the crt look (CrtLook, as the native window draws it) as WIDTH x HEIGHT
// RGBA bytes.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "look/crt_look.h"
#include "machine/display.h"
#include "machine/machine.h"
#include "run/colour.h"
#include "run/intro_run.h"

namespace tatitati {
namespace {

std::vector<uint8_t> Rgba(const uint8_t* indices, const uint8_t* palette) {
  std::vector<uint8_t> rgba(kScreenBytes * 4);
  for (int i = 0; i < kScreenBytes; ++i) {
    const uint8_t* rgb = palette + 3 * indices[i];
    for (int c = 0; c < 3; ++c) rgba[4 * i + c] = WidenComponent(rgb[c]);
    rgba[4 * i + 3] = 255;
  }
  return rgba;
}

class Watch final : public FrameSink, public SceneListener {
 public:
  explicit Watch(int64_t number, CrtLook* look = nullptr) : number_(number), look_(look) {}

  void ShowFrame(const Frame& frame) override {
    last_frame = frame.number;
    if (frame.number != number_) return;
    if (look_) {
      std::vector<uint32_t> pixels(static_cast<std::size_t>(look_->width()) * look_->height());
      look_->Draw(frame.indices, frame.palette, pixels.data(), look_->width(), kRgbaBytes);
      rgba.resize(pixels.size() * 4);
      for (std::size_t i = 0; i < pixels.size(); ++i)
        for (int c = 0; c < 4; ++c) rgba[4 * i + c] = static_cast<uint8_t>(pixels[i] >> (8 * c));
    } else {
      rgba = Rgba(frame.indices, frame.palette);
    }
    throw RunStopped{frame.time};
  }
  void SceneStarted(Scene scene, Ticks time) override { scenes[static_cast<int>(scene)] = time; }

  std::vector<uint8_t> rgba;
  int64_t last_frame = -1;
  SceneStarts scenes;

 private:
  int64_t number_;
  CrtLook* look_;
};

int CrtMain(int argc, char** argv) {
  const int width = argc == 5 ? std::atoi(argv[2]) : 0, height = argc == 5 ? std::atoi(argv[3]) : 0;
  if (width < 1 || !CrtLook::Fits(height)) {
    std::fprintf(stderr, "usage: %s crt WIDTH HEIGHT FRAME_NUMBER (HEIGHT at least %d)\n", argv[0],
                 CrtLook::kMinHeight);
    return 2;
  }
  CrtLook look(width, height);
  Watch watch(std::stoll(argv[4]), &look);
  const auto pc = NewMachine(DefaultProfile(), kDefaultFreeMemoryBytes);
  pc->SetFrameSink(&watch);
  try {
    PlayIntro(*pc, &watch);
  } catch (const RunStopped&) {
  }
  if (watch.rgba.empty()) {
    std::fprintf(stderr, "%s: the run ended before frame %s\n", argv[0], argv[4]);
    return 1;
  }
  return std::fwrite(watch.rgba.data(), 1, watch.rgba.size(), stdout) == watch.rgba.size() ? 0 : 1;
}

int Main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "crt") return CrtMain(argc, argv);
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s FRAME_NUMBER|map [MACHINE [FREE_MEMORY_BYTES]]\n", argv[0]);
    return 2;
  }
  const Profile* profile = &DefaultProfile();
  if (argc > 2 && !(profile = FindProfile(argv[2]))) {
    std::fprintf(stderr, "%s: unknown machine '%s'\n", argv[0], argv[2]);
    return 2;
  }
  const uint32_t free_memory =
      argc > 3 ? static_cast<uint32_t>(std::stoul(argv[3])) : kDefaultFreeMemoryBytes;
  const bool map = std::string(argv[1]) == "map";
  Watch watch(map ? -1 : std::stoll(argv[1]));
  const auto pc = NewMachine(*profile, free_memory);
  pc->SetFrameSink(&watch);
  int exit_code = 0;
  try {
    exit_code = PlayIntro(*pc, &watch);
  } catch (const RunStopped&) {
  }
  const bool on_screen = pc->video_mode() == kModeGraphics;
  if (map) {
    std::string scenes;
    for (const std::optional<Ticks>& start : watch.scenes)
      scenes += (scenes.empty() ? "" : ", ") + (start ? std::to_string(*start) : "null");
    std::printf(
        "{\"scenes\": [%s], \"lastRetrace\": %lld, \"endTicks\": %lld, \"exit\": %d, "
        "\"endsOnScreen\": %s}\n",
        scenes.c_str(), static_cast<long long>(watch.last_frame), static_cast<long long>(pc->now()),
        exit_code, on_screen ? "true" : "false");
    return 0;
  }
  if (watch.rgba.empty() && on_screen && std::stoll(argv[1]) == watch.last_frame + 1)
    watch.rgba = Rgba(pc->Memory(Segment::Video), pc->palette());
  if (watch.rgba.empty()) {
    std::fprintf(stderr, "%s: the run ended before frame %s\n", argv[0], argv[1]);
    return 1;
  }
  return std::fwrite(watch.rgba.data(), 1, watch.rgba.size(), stdout) == watch.rgba.size() ? 0 : 1;
}

}  // namespace
}  // namespace tatitati

int main(int argc, char** argv) {
  return tatitati::Main(argc, argv);
}
