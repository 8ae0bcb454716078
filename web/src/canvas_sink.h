#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "flash_page.h"
#include "frame_pacer.h"
#include "look/crt_look.h"
#include "machine/display.h"
#include "run/viewer.h"
#include "run/viewer_loop.h"

namespace tatitati::web {

// Thrown by the sink to leave the run at hand: to run again from the start up to `frame`
// (a move back: the intro cannot be rewound), or because the viewer ended it.
struct SeekBack {
  int64_t frame;
};
struct EndAsked {};

// Hands the viewer the page's waiting request (a key's move, the scrub bar, a new address), if
// there is one; a move that pauses pauses the page. False when none waits.
bool TakeRequest(Viewer& viewer);
// Hands the viewer the page's waiting requests up to the first that moves.
void TakeRequests(Viewer& viewer);

// Shows a run on the page's canvas in real time, as the viewer has it, through the viewer's
// loop (ViewerLoop) as the window does: the frames before a move's frame go by unseen (as fast
// as the run goes), that frame is shown at once, and the frames after it are paced against the
// browser's animation frames (FramePacer). While the run waits, the browser has control
// (ShowFrame returns only when the run may go on), and the viewer's moves are taken: a move on
// skips the frames up to its frame within this run, a move back throws SeekBack, the viewer's
// end EndAsked. In blend (the page's ?sync=blend or key b) the newest frames are held, and an
// animation frame spanning two shows their mix by the cadence's shares (MixPixels, the
// window's rule); the crt look and a pause show whole frames. The frames shown are converted to
// RGBA with the same colour widening as the native hosts, and drawn with the crt look (CrtLook, the
// native one) when the page asks for it; the frame shown is kept, so that a switch of the look or a
// new size draws it again.
class CanvasSink final : public FrameSink, private ViewerHost {
 public:
  // With the page's reduced-flash picture, which the page switches on and off.
  CanvasSink(Viewer& viewer, PageFlashes& flashes)
      : viewer_(viewer), map_(viewer.map()), flashes_(flashes), loop_(viewer, *this) {}

  void ShowFrame(const Frame& frame) override { loop_.Show(frame); }

  // After the run's last frame: holds it while the page is paused, taking moves.
  void HoldWhilePaused();

 private:
  // The loop's moves, as the page makes them.
  void Arrived(const Frame& frame) override { reduced_now_ = flashes_.Feed(frame); }
  bool TakeInput() override { return TakeRequest(viewer_); }
  // A first wish for the reduced picture, after the seek it came with: its filter is to see
  // every frame from the start, so the run plays again from its start, unseen up to the seek's
  // frame (or the frame on screen).
  void AfterInput() override;
  [[noreturn]] void Stop(Ticks t) override;
  [[noreturn]] void Replay(Ticks t) override;
  bool Ready(Ticks t, Until until) override;
  // Notes the frame waited for (blend holds it), then waits as every host does.
  void AwaitFrame(ViewerLoop& loop, const Frame& frame) override;
  // The browser has control until its next animation frame; then the kept frame is drawn again
  // if the page asks for it.
  void Idle(Ticks t, Until until) override;
  void ShowMoved(const Frame& frame) override;
  void ShowInTime(const Frame& frame) override;

  // Keeps the frame (and its reduced picture, if it has one) and puts it on the canvas.
  // With `mix`, the mix of the held frames at `times` goes on the canvas instead.
  void Draw(const Frame& frame, const uint32_t* reduced, const FrameMix* mix = nullptr,
            const Ticks* times = nullptr);
  // Puts the kept frame on the canvas, sharp or with the look at the size the page asks for;
  // its reduced picture, sharp, when the page wants it and the frame has one; or, with `mix`,
  // sharp, the mix of the held frames at `times` (the look draws the kept frame alone).
  void Present(const FrameMix* mix = nullptr, const Ticks* times = nullptr);
  // Blend: keeps the frame's picture (its reduced one where the page wants that) among the
  // newest few.
  void Hold(const Frame& frame, const uint32_t* reduced);
  // Tells the page the display's rate and what the mode does there, when either changes.
  void TellSync();

  Viewer& viewer_;
  const RunMap& map_;
  PageFlashes& flashes_;
  ViewerLoop loop_;
  const uint32_t* reduced_now_ = nullptr;  // the newest frame's reduced picture, if it has one
  bool held_ = false;                      // the last frame was held by a pause: the pacer restarts
  FramePacer pacer_;
  FramePacer::Step step_ = FramePacer::Step::kWait;  // the pacer's word on the frame waited for
  const Frame* awaited_ = nullptr;                   // that frame
  // Blend: the mix the frame waited for is shown in (when mixing_), of the held frames at times.
  bool mixing_ = false;
  FrameMix mix_due_;
  std::array<Ticks, FrameMix::kMost> mix_times_{};
  std::array<uint32_t, 256> colours_{};
  std::array<uint32_t, kScreenBytes> pixels_{};
  // The frame on the canvas.
  bool kept_ = false;
  int64_t kept_number_ = 0;
  Ticks kept_time_{};
  std::array<uint8_t, kScreenBytes> indices_{};
  std::array<uint8_t, kPaletteBytes> palette_{};
  bool kept_reduced_ = false;
  std::array<uint32_t, kScreenBytes> reduced_{};  // 0xXXRRGGBB
  bool shown_wanted_ = false;  // the page wanted the reduced picture when the frame was put
  bool mixed_ = false;         // the canvas shows a mix
  FrameMix mix_;               // that mix
  // Blend's newest frames (made at the first blend), by their times.
  struct Held {
    Ticks time = -1;
    std::vector<uint32_t> rgba;
  };
  std::array<Held, FrameMix::kMost + 1> held_frames_;
  int next_held_ = 0;
  int told_hz_ = 0;  // the rate and mode the page was told
  VideoSync told_mode_ = VideoSync::Drop;
  // The look, made (with its pixels) again only when the canvas's size changes.
  std::optional<CrtLook> look_;
  std::vector<uint32_t> look_pixels_;
};

}  // namespace tatitati::web
