#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/time.h"
#include "run/run_map.h"
#include "run/time_point.h"
#include "run/viewer_keys.h"

namespace tatitati {

// The viewer of a run, as the window and the page both show it: which frame is on screen,
// whether it is paused, where a move goes, and what the run at hand is to do about it. The
// intro cannot be rewound: a move on lets the run go on, unseen, to the move's frame; a move
// back ends the run and runs it again from its start, unseen up to the frame. A host shows
// frames and keeps real time; the viewer decides which frame and when the run starts again.
class Viewer {
 public:
  explicit Viewer(const RunMap& map) : map_(map) {}

  const RunMap& map() const { return map_; }
  // The frame on screen (-1 before the first) and its time.
  int64_t shown() const { return shown_; }
  Ticks shown_time() const { return shown_time_; }
  bool paused() const { return paused_; }
  // The frame a move goes to, while the run has not reached it.
  std::optional<int64_t> target() const { return target_; }
  // The user ended the run.
  bool ended() const { return ended_; }
  // How fast the run plays, as a multiple of real time (kSlowest to kFastest). Only the pace
  // the host keeps changes: never a frame, a time or a trace.
  double speed() const { return speed_; }
  void SetSpeed(double speed);
  // The A-B loop: from frame `a` to frame `b` (both shown), then from `a` again; `b` is none
  // while only the start is set.
  struct Loop {
    int64_t a = 0;
    std::optional<int64_t> b;
  };
  const std::optional<Loop>& loop() const { return loop_; }
  void SetLoop(int64_t a, int64_t b);
  // A frame the run plays to in its time (not a move's): past the loop's end it goes back to
  // the loop's start, a move back (true).
  bool LoopBack(int64_t number);

  // The run is to be shown from the frame `point` stands for (--from, the page's address).
  void StartAt(const TimePoint& point);
  void StartAtFrame(int64_t frame);

  // A key's command; `repeat` when it comes from a held key, which repeats the moves only.
  // Pause, the moves and End are the viewer's own; the command is handed back when the host is
  // to carry it out (a screenshot, a switch), and also after a pause or a move, so that the
  // host brings its clock and screen up to date.
  std::optional<ViewerCommand> Command(ViewerCommand command, bool repeat = false);
  // The scrub bar: to frame `frame`.
  void MoveTo(int64_t frame);
  // To the frame a time point stands for (the page's address); false for no time point.
  bool MoveToText(std::string_view text);
  void SetPaused(bool paused) { paused_ = paused; }
  void End() { ended_ = true; }
  // Another run after the user ended one (the page plays again).
  void PlayAgain() { ended_ = false; }
  // The run again from its start, unseen up to the frame on screen: for a host that needs every
  // frame from the start again (a filter with a memory, switched on late).
  void ReplayToShown();
  // The run has ended and its last frame stays: a move to it too starts a new run.
  void RunOver() { run_over_ = true; }

  // What the run does with frame `number`, which has just come.
  enum class Offer {
    Skip,     // before a move's frame: unseen
    ShowNow,  // a move's frame: shown at once, and real time goes on from it
    Play,     // shown in its time
  };
  Offer Offered(int64_t number);
  // The host has put frame `number`, of time `time`, on screen.
  void Showing(int64_t number, Ticks time);

  // While the run waits with frame `pending` to come next (after the run's end: the last frame
  // + 1): whether it goes on, or is to end, to run again from its start (a move back) or for
  // good (End).
  enum class Wait { GoOn, Replay, Stop };
  Wait Check(int64_t pending) const;

  // The frame a run from the start first shows: the move's, or the first.
  int64_t ReplayFrom() const { return target_.value_or(0); }

 private:
  void Go(const Move& move);

  RunMap map_;
  int64_t shown_ = -1;
  Ticks shown_time_ = 0;
  bool paused_ = false;
  bool ended_ = false;
  bool run_over_ = false;
  std::optional<int64_t> target_;
  double speed_ = 1.0;
  std::optional<Loop> loop_;
};

// The command of a key on the keyboard, by the name the web's KeyboardEvent.key gives it (the
// window names SDL's keys the same way: " ", "p", "ArrowRight", "PageDown", "F5", "Enter",
// "Escape", ...), with Ctrl and Alt as held. Keys bound without Ctrl or Alt do nothing with
// them held (they are the desktop's or the browser's then); letters count in either case.
std::optional<ViewerCommand> CommandOfKey(std::string_view key, bool ctrl, bool alt);

// The keys' help (kViewerKeys) in two aligned columns, two spaces between them.
std::vector<std::string> KeyHelpLines();

// What Esc does, as mpv's does: leaves fullscreen first, else closes the help, else the
// inspector, and ends the run only when none of them is open.
ViewerCommand LeaveCommand(bool fullscreen, bool help, bool inspector);

// "2 x", "1/4 x": a speed as the window's status says it (native build only).
std::string FormatSpeed(double speed);

// Whether a held key's repeats repeat the command: the moves do, the switches do not flip.
bool RepeatsWhenHeld(ViewerCommand command);

}  // namespace tatitati
