#include "run/viewer_loop.h"

namespace tatitati {

void ViewerHost::AwaitFrame(ViewerLoop& loop, const Frame& frame) {
  loop.Wait(frame.time, frame.number);
}

void ViewerLoop::Show(const Frame& frame) {
  host_.Arrived(frame);
  switch (viewer_.Offered(frame.number)) {
    case Viewer::Offer::Skip:
      return;
    case Viewer::Offer::ShowNow:
      host_.ShowMoved(frame);
      return;
    case Viewer::Offer::Play:
      break;
  }
  host_.AwaitFrame(*this, frame);
  if (viewer_.target()) {
    // A move while waiting, to this frame or one after it.
    if (viewer_.Offered(frame.number) == Viewer::Offer::ShowNow) host_.ShowMoved(frame);
    return;
  }
  // Past the A-B loop's end, in its time: the run again, to the loop's start.
  if (viewer_.LoopBack(frame.number)) host_.Replay(frame.time);
  host_.ShowInTime(frame);
}

void ViewerLoop::Wait(Ticks t, int64_t pending, ViewerHost::Until until) {
  for (;;) {
    // One input at a time, and none while a move is under way: a move is computed from the
    // frame on screen, so the inputs after it wait until its frame is there.
    while (!viewer_.target() && !viewer_.ended() && host_.TakeInput()) {
    }
    host_.AfterInput();
    switch (viewer_.Check(pending)) {
      case Viewer::Wait::Stop:
        host_.Stop(t);
        return;  // Stop throws
      case Viewer::Wait::Replay:
        host_.Replay(t);
        return;  // Replay throws
      case Viewer::Wait::GoOn:
        if (viewer_.target()) return;  // a move on: the run goes on to its frame
        break;
    }
    host_.Upkeep(t);
    if (host_.Ready(t, until)) return;
    host_.Idle(t, until);
  }
}

}  // namespace tatitati
