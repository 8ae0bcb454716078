#include "canvas_sink.h"

#include "page.h"
#include "run/colour.h"

namespace tatitati::web {

std::optional<Move> TakeMove(const RunMap& map, int64_t shown) {
  const page::Request request = page::TakeRequest();
  std::optional<Move> move;
  switch (request.kind) {
    case page::Request::kNone:
      return std::nullopt;
    case page::Request::kCommand:
      move = MoveFrom(shown, static_cast<ViewerCommand>(request.value), map);
      break;
    case page::Request::kFrame:
      move = MoveTo(request.value, map);
      break;
    case page::Request::kTime:
      move = MoveToText(request.text.c_str(), map);
      if (!move) page::BadTime();
      break;
    case page::Request::kEnd:
      throw EndAsked{};
  }
  if (move && move->pause) page::Pause();
  return move;
}

bool CanvasSink::TakeMoves(int64_t offered) {
  while (const std::optional<Move> move = TakeMove(map_, shown_)) {
    if (move->frame >= offered) {
      target_ = move->frame;
    } else if (move->frame != shown_) {
      throw SeekBack{move->frame};
    }
  }
  return offered == target_;
}

void CanvasSink::ShowFrame(const Frame& frame) {
  if (frame.number < target_) return;
  for (bool first = frame.number == target_;; first = false) {
    if (first || TakeMoves(frame.number)) {
      // A frame moved to is shown at once, and the run goes on in real time from it.
      Draw(frame);
      pacer_.Restart(frame.time, page::NowMs());
      return;
    }
    if (frame.number < target_) return;
    if (page::Paused()) {
      held_ = true;
      NextAnimationFrame();
      continue;
    }
    if (held_) {
      held_ = false;
      pacer_.Restart(frame.time, page::NowMs());
    }
    switch (pacer_.Next(frame.time, page::NowMs())) {
      case FramePacer::Step::kShow:
        Draw(frame);
        return;
      case FramePacer::Step::kSkip:
        // No frame comes after the last to overtake it: the screen a program left is shown.
        if (frame.number == map_.last_frame) Draw(frame);
        return;
      case FramePacer::Step::kWait:
        NextAnimationFrame();
        break;
    }
  }
}

void CanvasSink::HoldWhilePaused() {
  for (;;) {
    TakeMoves(map_.last_frame + 1);  // nothing comes after the last frame: any move is back
    if (!page::Paused()) return;
    NextAnimationFrame();
  }
}

void CanvasSink::NextAnimationFrame() {
  page::NextAnimationFrame();
  pacer_.AnimationFrame();
}

void CanvasSink::Draw(const Frame& frame) {
  // Canvas pixels are bytes R, G, B, A in memory: on the little-endian wasm, A is the top byte.
  colours_ = PackedPalette(frame.palette, kRgbaBytes);
  for (int i = 0; i < kScreenBytes; ++i) pixels_[i] = colours_[frame.indices[i]];
  shown_ = frame.number;
  const std::optional<Scene> scene = SceneAt(frame.number, map_);
  page::ShowFrame(pixels_.data(), frame.number, WholeMicroseconds(frame.time),
                  scene ? static_cast<int>(*scene) : 0);
}

}  // namespace tatitati::web
