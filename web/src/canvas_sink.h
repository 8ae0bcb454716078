#pragma once

#include <array>
#include <cstdint>

#include "frame_pacer.h"
#include "machine/display.h"
#include "sequencer/demo.h"

namespace tatitati {

// Shows a run on the page's canvas in real time. Each frame the run hands over is paced against
// the browser's animation frames (FramePacer); while the run waits, the browser has control
// (ShowFrame returns only when the run may go on). The frames shown are converted to RGBA
// with the same colour widening as the native hosts.
class CanvasSink final : public FrameSink, public SceneListener {
 public:
  void ShowFrame(const Frame& frame) override;
  void SceneStarted(Scene scene, Ticks time) override;

 private:
  void WaitWhilePaused(Ticks frame_time);
  void NextAnimationFrame();
  void Draw(const Frame& frame);

  FramePacer pacer_;
  Scene scene_ = Scene::Title;
  std::array<uint32_t, 256> colours_{};
  std::array<uint32_t, kScreenBytes> pixels_{};
};

}  // namespace tatitati
