#pragma once

#include <cstdint>

#include "machine/display.h"
#include "machine/time.h"
#include "run/viewer.h"

namespace tatitati {

class ViewerLoop;

// The platform's parts of showing a run through a Viewer: what the window (SDL) and the page
// (the browser) each do at the moves of ViewerLoop, which decides when.
class ViewerHost {
 public:
  // How long a wait lasts.
  enum class Until {
    Due,      // until the time waited for is due by the host's clock (and the run plays)
    Resumed,  // while the run is paused
    Ended,    // until the user ends the run or moves
  };

  virtual ~ViewerHost() = default;

  // Every frame of the run, in order, the unseen ones too (a filter with a memory sees them).
  virtual void Arrived(const Frame& frame) = 0;
  // Hands the viewer one input that waits (a key, a click, the page's request); false when none
  // waits. Not asked while a move is under way or once the run is ended: the inputs after a
  // move are taken once its frame is on screen.
  virtual bool TakeInput() = 0;
  // After a turn's input, before the viewer says what the run does: what the host adds to it
  // (a signal that ends the run, a first wish for a picture that needs the run from its start).
  virtual void AfterInput() {}
  // Leave the run, `t` being the time waited for: the user ended it (Stop), or a move goes back
  // before the frame that comes next and the run is to start again (Replay, up to the viewer's
  // ReplayFrom). Both throw.
  [[noreturn]] virtual void Stop(Ticks t) = 0;
  [[noreturn]] virtual void Replay(Ticks t) = 0;
  // Once a turn, after the check: the host's own timers and state (a notice that ends, the
  // renderer chosen). `t` is the time waited for.
  virtual void Upkeep(Ticks /*t*/) {}
  // Whether the wait for `t` is over.
  virtual bool Ready(Ticks t, Until until) = 0;
  // Gives the time away until something may have changed: the next input or timer, the next
  // animation frame, or the time `t` is due.
  virtual void Idle(Ticks t, Until until) = 0;
  // Waits until frame `frame` is due: the loop's Wait, unless the host shows the refreshes
  // before it itself (the window's blend).
  virtual void AwaitFrame(ViewerLoop& loop, const Frame& frame);
  // A move's frame: on screen at once, and real time goes on from it.
  virtual void ShowMoved(const Frame& frame) = 0;
  // A frame in its time, which the host shows if its pacing does (a frame a newer one has
  // overtaken is not).
  virtual void ShowInTime(const Frame& frame) = 0;
};

// One host loop for every host that shows a Viewer: the moves a frame takes, in one order. For
// each frame of the run: the host has it (Arrived); the viewer says whether it is unseen, a
// move's frame shown at once, or one to play. One to play is waited for, in turns of: the
// inputs, one at a time, until one moves; what the host adds to them; the viewer's check
// (the run ends, or starts again for a move back, or goes on to a move's frame); the host's
// upkeep; and, unless the frame is due, the host's idle wait. Then a move's frame is shown at
// once, a loop's end goes back to its start, or the frame is shown in its time.
class ViewerLoop {
 public:
  ViewerLoop(Viewer& viewer, ViewerHost& host) : viewer_(viewer), host_(host) {}

  // Frame `frame` of the run has come (the frame sink's ShowFrame).
  void Show(const Frame& frame);
  // Waits for time `t` while frame `pending` is the next to come (after the run's end, the last
  // frame + 1), as `until` says. Returns early when a move goes to `pending` or beyond; leaves
  // through the host's Stop or Replay.
  void Wait(Ticks t, int64_t pending, ViewerHost::Until until = ViewerHost::Until::Due);

  Viewer& viewer() { return viewer_; }

 private:
  Viewer& viewer_;
  ViewerHost& host_;
};

}  // namespace tatitati
