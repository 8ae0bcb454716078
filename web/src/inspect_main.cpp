// The page's inspector module (web/inspector.cmake): what made each pixel and palette entry of a
// frame, in the texts `tatitati --explain X,Y --from T` and `--explain palette` print. The page
// (web/inspect.js) asks for a frame once, then for the texts of the pixels under the pointer.

#include <emscripten/emscripten.h>

#include <memory>
#include <string>
#include <string_view>

#include "machine/profile.h"
#include "run/provenance.h"

namespace {

std::unique_ptr<tatitati::FrameProvenance> inspected;
std::string text;

}  // namespace

extern "C" {

// Runs the intro on `machine` with `free_memory` bytes free to the first frame shown at or
// after `frame`, with the bookkeeping on: the frame's number, or -1 when the run shows none.
EMSCRIPTEN_KEEPALIVE double tatitati_inspect(const char* machine, double free_memory,
                                             double frame) {
  inspected.reset();  // the old one goes first
  const tatitati::Profile* profile = tatitati::FindProfile(machine);
  if (!profile) return -1;
  inspected = tatitati::InspectFrame(*profile, static_cast<uint32_t>(free_memory),
                                     static_cast<int64_t>(frame));
  return inspected ? static_cast<double>(inspected->frame) : -1;
}

// What --explain X,Y prints of the inspected frame; with x < 0, what --explain palette prints.
EMSCRIPTEN_KEEPALIVE const char* tatitati_explain(int x, int y) {
  if (!inspected || x >= tatitati::kScreenWidth || y < 0 || y >= tatitati::kScreenHeight) return "";
  text = x < 0 ? tatitati::ExplainPalette(*inspected) : tatitati::ExplainPixel(*inspected, x, y);
  return text.c_str();
}

}  // extern "C"
