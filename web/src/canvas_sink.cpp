#include "canvas_sink.h"

#include "page.h"
#include "run/colour.h"

namespace tatitati {

void CanvasSink::SceneStarted(Scene scene, Ticks) {
  scene_ = scene;
}

void CanvasSink::ShowFrame(const Frame& frame) {
  for (;;) {
    WaitWhilePaused(frame.time);
    switch (pacer_.Next(frame.time, page::NowMs())) {
      case FramePacer::Step::kShow:
        Draw(frame);
        return;
      case FramePacer::Step::kSkip:
        return;
      case FramePacer::Step::kWait:
        NextAnimationFrame();
        break;
    }
  }
}

void CanvasSink::WaitWhilePaused(Ticks frame_time) {
  if (!page::Paused()) return;
  while (page::Paused()) NextAnimationFrame();
  pacer_.Restart(frame_time, page::NowMs());
}

void CanvasSink::NextAnimationFrame() {
  page::NextAnimationFrame();
  pacer_.AnimationFrame();
}

void CanvasSink::Draw(const Frame& frame) {
  // Canvas pixels are bytes R, G, B, A in memory: on the little-endian wasm, A is the top byte.
  colours_ = PackedPalette(frame.palette, kRgbaBytes);
  for (int i = 0; i < kScreenBytes; ++i) pixels_[i] = colours_[frame.indices[i]];
  page::ShowFrame(pixels_.data(), frame.number, WholeMicroseconds(frame.time),
                  static_cast<int>(scene_));
}

}  // namespace tatitati
