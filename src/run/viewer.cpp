#include "run/viewer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace tatitati {

void Viewer::StartAt(const TimePoint& point) {
  StartAtFrame(MoveToTime(point, map_).frame);
}

void Viewer::StartAtFrame(int64_t frame) {
  // Set without Go, which can drop a move to the frame on screen. A frame outside the run lands on
  // its nearest end.
  target_ = std::clamp<int64_t>(frame, 0, map_.last_frame);
  run_over_ = false;
}

void Viewer::SetSpeed(double speed) {
  speed_ = std::clamp(speed, kSlowest, kFastest);
}

void Viewer::SetLoop(int64_t a, int64_t b) {
  a = std::clamp<int64_t>(a, 0, map_.last_frame);
  b = std::clamp<int64_t>(b, 0, map_.last_frame);
  loop_ = Loop{std::min(a, b), std::max(a, b)};
}

bool Viewer::LoopBack(int64_t number) {
  if (!loop_ || !loop_->b || number <= *loop_->b || target_) return false;
  target_ = loop_->a;
  return true;
}

void Viewer::Go(const Move& move) {
  if (move.pause) paused_ = true;
  // A move back to the frame on screen while the run is under way to another still runs again
  // to it: the run is past it (as it is once it has ended).
  if (move.frame != shown_ || target_ || run_over_) target_ = move.frame;
}

std::optional<ViewerCommand> Viewer::Command(ViewerCommand command, bool repeat) {
  if (repeat && !RepeatsWhenHeld(command)) return std::nullopt;
  switch (command) {
    case ViewerCommand::Pause:
      paused_ = !paused_;
      return command;
    case ViewerCommand::End:
      ended_ = true;
      return command;
    case ViewerCommand::Leave:
      // A host that has nothing open to leave (or leaves it itself, as a browser does its
      // fullscreen) ends the run.
      ended_ = true;
      return ViewerCommand::End;
#ifndef __EMSCRIPTEN__  // the window's: the page keeps real time and loops nothing yet
    case ViewerCommand::SlowDown:
    case ViewerCommand::SpeedUp:
    case ViewerCommand::NormalSpeed:
      SetSpeed(command == ViewerCommand::SlowDown  ? speed_ / 2
               : command == ViewerCommand::SpeedUp ? speed_ * 2
                                                   : 1.0);
      return command;
    case ViewerCommand::AbLoop:
      if (shown_ < 0) return std::nullopt;
      if (!loop_)
        loop_ = Loop{shown_, std::nullopt};
      else if (!loop_->b)
        SetLoop(loop_->a, shown_);
      else
        loop_.reset();
      return command;
    case ViewerCommand::StepForward:
      if (shown_ < 0) return std::nullopt;
      // A step past the loop's end goes round to its start, as playing does.
      if (loop_ && loop_->b && shown_ == *loop_->b && !target_) {
        Go({loop_->a, true});
        return command;
      }
      Go(MoveFrom(shown_, command, map_));
      return command;
#else
    case ViewerCommand::StepForward:
#endif
    case ViewerCommand::StepBack:
    case ViewerCommand::Forward:
    case ViewerCommand::Back:
    case ViewerCommand::NextScene:
    case ViewerCommand::PreviousScene:
    case ViewerCommand::Start:
      if (shown_ < 0) return std::nullopt;
      Go(MoveFrom(shown_, command, map_));
      return command;
    default:
      return command;
  }
}

void Viewer::ReplayToShown() {
  if (shown_ >= 0) target_ = shown_;
}

void Viewer::MoveTo(int64_t frame) {
  Go(tatitati::MoveTo(frame, map_));
}

bool Viewer::MoveToText(std::string_view text) {
  const std::optional<TimePoint> point = ParseTimePoint(std::string(text));
  if (!point) return false;
  Go(MoveToTime(*point, map_));
  return true;
}

Viewer::Offer Viewer::Offered(int64_t number) {
  // No target, or one behind: a move back, which the run's next wait (Check) starts again for.
  if (!target_ || *target_ < number) return Offer::Play;
  if (number < *target_) return Offer::Skip;
  target_.reset();
  return Offer::ShowNow;
}

void Viewer::Showing(int64_t number, Ticks time) {
  shown_ = number;
  shown_time_ = time;
}

Viewer::Wait Viewer::Check(int64_t pending) const {
  if (ended_) return Wait::Stop;
  // A target equal to `pending` can still be reached: with 101 pending, 101 goes on and 100
  // replays.
  if (target_ && *target_ < pending) return Wait::Replay;
  return Wait::GoOn;
}

std::optional<ViewerCommand> CommandOfKey(std::string_view key, bool ctrl, bool alt) {
  std::string name(key);
  // Longer names such as "F5" keep their case, since they must match the table exactly.
  if (name.size() == 1)
    name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  for (const KeyBinding& b : kKeyBindings)
    if (name == b.key && ctrl == (b.modifier == KeyModifier::Ctrl) &&
        alt == (b.modifier == KeyModifier::Alt))
      return b.command;
  return std::nullopt;
}

std::vector<std::string> KeyHelpLines() {
  std::size_t width = 0;
  for (const KeyHelp& k : kViewerKeys) width = std::max(width, std::string_view(k.keys).size());
  std::vector<std::string> lines;
  for (const KeyHelp& k : kViewerKeys) {
    std::string line = k.keys;
    line.resize(width + 2, ' ');
    lines.push_back(line + k.what);
  }
  return lines;
}

#ifndef __EMSCRIPTEN__  // the window's status says it; the page's build is kept small
std::string FormatSpeed(double speed) {
  char text[32];
  const double over = 1 / speed;
  if (speed < 1 && over == static_cast<double>(static_cast<int>(over)))
    std::snprintf(text, sizeof text, "1/%d x", static_cast<int>(over));
  else
    std::snprintf(text, sizeof text, "%.3g x", speed);
  return text;
}
#endif

ViewerCommand LeaveCommand(bool fullscreen, bool help, bool inspector) {
  if (fullscreen) return ViewerCommand::ToggleFullscreen;
  if (help) return ViewerCommand::ToggleKeys;
  if (inspector) return ViewerCommand::ToggleInspector;
  return ViewerCommand::End;
}

bool RepeatsWhenHeld(ViewerCommand c) {
  switch (c) {
    case ViewerCommand::StepForward:
    case ViewerCommand::StepBack:
    case ViewerCommand::Forward:
    case ViewerCommand::Back:
    case ViewerCommand::NextScene:
    case ViewerCommand::PreviousScene:
    case ViewerCommand::PreviousCall:
    case ViewerCommand::NextCall:
      return true;
    default:
      return false;
  }
}

}  // namespace tatitati
