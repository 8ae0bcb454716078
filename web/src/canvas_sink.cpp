#include "canvas_sink.h"

#include <algorithm>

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
  if (page::RedrawWanted() && kept_) Present();
}

void CanvasSink::Draw(const Frame& frame) {
  // The frame points into the machine's memory, which the run goes on writing.
  std::copy_n(frame.indices, kScreenBytes, indices_.begin());
  std::copy_n(frame.palette, kPaletteBytes, palette_.begin());
  shown_ = frame.number;
  shown_time_ = frame.time;
  kept_ = true;
  Present();
}

void CanvasSink::Present() {
  // Canvas pixels are bytes R, G, B, A in memory: on the little-endian wasm, A is the top byte.
  colours_ = PackedPalette(palette_.data(), kRgbaBytes);
  for (int i = 0; i < kScreenBytes; ++i) pixels_[i] = colours_[indices_[i]];
  const std::optional<Scene> scene = SceneAt(shown_, map_);
  page::ShownFrame shown;
  shown.rgba = pixels_.data();
  shown.frame_number = shown_;
  shown.time_us = WholeMicroseconds(shown_time_);
  shown.scene = scene ? static_cast<int>(*scene) : 0;
  const page::LookSize size = page::WantedLook();
  if (size.width > 0 && CrtLook::Fits(size.height)) {
    if (!look_ || look_->width() != size.width || look_->height() != size.height) {
      // The old pixels go first: memory does not grow, and two screens' worth may not fit.
      look_.reset();
      look_pixels_ = std::vector<uint32_t>();
      look_.emplace(size.width, size.height);
      look_pixels_.resize(static_cast<std::size_t>(size.width) * size.height);
    }
    const double start = page::NowMs();
    look_->Draw(indices_.data(), palette_.data(), look_pixels_.data(), size.width, kRgbaBytes);
    shown.look_ms = page::NowMs() - start;
    shown.look = look_pixels_.data();
    shown.look_width = size.width;
    shown.look_height = size.height;
  }
  page::ShowFrame(shown);
}

}  // namespace tatitati::web
