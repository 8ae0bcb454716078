#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "frame_pacer.h"
#include "look/crt_look.h"
#include "machine/display.h"
#include "seek.h"

namespace tatitati::web {

// Thrown by the sink to leave the run at hand: to run again from the start up to `frame`
// (a move back: the intro cannot be rewound), or because the viewer ended it.
struct SeekBack {
  int64_t frame;
};
struct EndAsked {};

// The viewer's next move, if the page has one waiting (a key, the scrub bar, a new address),
// from the frame on screen. Throws EndAsked when the viewer ends the run. A move that pauses
// pauses the page.
std::optional<Move> TakeMove(const RunMap& map, int64_t shown);

// Shows a run on the page's canvas in real time, from frame `first` on: the frames before it
// go by unseen (as fast as the run goes), `first` is shown at once, and the frames after it
// are paced against the browser's animation frames (FramePacer). While the run waits, the
// browser has control (ShowFrame returns only when the run may go on), and the viewer's moves
// are taken: a move on skips the frames up to its frame within this run, a move back throws
// SeekBack. The frames shown are converted to RGBA with the same colour widening as the
// native hosts, and drawn with the crt look (CrtLook, the native one) when the page asks for
// it; the frame shown is kept, so that a switch of the look or a new size draws it again.
class CanvasSink final : public FrameSink {
 public:
  CanvasSink(const RunMap& map, int64_t first) : map_(map), target_(first) {}

  void ShowFrame(const Frame& frame) override;

  // After the run's last frame: holds it while the page is paused, taking moves.
  void HoldWhilePaused();

  int64_t shown() const { return shown_; }

 private:
  // Takes the viewer's moves while frame `offered` is the next to show. True when it is to be
  // shown at once.
  bool TakeMoves(int64_t offered);
  void NextAnimationFrame();
  void Draw(const Frame& frame);
  // Puts the kept frame on the canvas, sharp or with the look at the size the page asks for.
  void Present();

  const RunMap& map_;
  int64_t target_;     // frames before it are not shown
  int64_t shown_ = 0;  // the frame on the canvas
  bool held_ = false;  // the last frame was held by a pause: the pacer restarts
  FramePacer pacer_;
  std::array<uint32_t, 256> colours_{};
  std::array<uint32_t, kScreenBytes> pixels_{};
  // The frame on the canvas.
  bool kept_ = false;
  Ticks shown_time_{};
  std::array<uint8_t, kScreenBytes> indices_{};
  std::array<uint8_t, kPaletteBytes> palette_{};
  // The look, made (with its pixels) again only when the canvas's size changes.
  std::optional<CrtLook> look_;
  std::vector<uint32_t> look_pixels_;
};

}  // namespace tatitati::web
