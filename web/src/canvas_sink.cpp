#include "canvas_sink.h"

#include <algorithm>
#include <string>

#include "page.h"
#include "run/colour.h"
#include "run/time_point.h"

namespace tatitati::web {

bool TakeRequest(Viewer& viewer) {
  viewer.SetPaused(page::Paused());
  const page::Request request = page::TakeRequest();
  switch (request.kind) {
    case page::Request::kNone:
      return false;
    case page::Request::kCommand:
      viewer.Command(static_cast<ViewerCommand>(request.value));
      break;
    case page::Request::kFrame:
      viewer.MoveTo(request.value);
      break;
    case page::Request::kTime:
      if (!viewer.MoveToText(request.text)) {
        page::BadTime();  // which may take back the address's pause
        viewer.SetPaused(page::Paused());
      }
      break;
    case page::Request::kEnd:
      viewer.End();
      break;
  }
  if (viewer.paused() && !page::Paused()) page::Pause();
  return true;
}

void TakeRequests(Viewer& viewer) {
  while (!viewer.target() && TakeRequest(viewer)) {
  }
}

void CanvasSink::AfterInput() {
  if (flashes_.Begin() && kept_) throw SeekBack{viewer_.target().value_or(kept_number_)};
}

void CanvasSink::Stop(Ticks /*t*/) {
  throw EndAsked{};
}

void CanvasSink::Replay(Ticks /*t*/) {
  throw SeekBack{viewer_.ReplayFrom()};
}

bool CanvasSink::Ready(Ticks t, Until until) {
  switch (until) {
    case Until::Resumed:
      return !page::Paused();
    case Until::Ended:
      return false;
    case Until::Due:
      break;
  }
  if (page::Paused()) {
    held_ = true;
    return false;
  }
  if (held_) {
    held_ = false;
    pacer_.Restart(t, page::NowMs());
  }
  step_ = pacer_.Next(t, page::NowMs());
  return step_ != FramePacer::Step::kWait;
}

void CanvasSink::ShowMoved(const Frame& frame) {
  // A frame moved to is shown at once, and the run goes on in real time from it.
  Draw(frame, reduced_now_);
  pacer_.Restart(frame.time, page::NowMs());
}

void CanvasSink::ShowInTime(const Frame& frame) {
  // No frame comes after the last to overtake it: the screen a program left is shown.
  if (step_ == FramePacer::Step::kShow || frame.number == map_.last_frame)
    Draw(frame, reduced_now_);
}

void CanvasSink::HoldWhilePaused() {
  // Nothing comes after the last frame: any move is back.
  loop_.Wait(map_.last_time, map_.last_frame + 1, Until::Resumed);
}

void CanvasSink::Idle(Ticks /*t*/, Until /*until*/) {
  page::NextAnimationFrame();
  pacer_.AnimationFrame();
  const bool redraw = page::RedrawWanted();
  if (kept_ && (redraw || flashes_.wanted() != shown_wanted_)) Present();
}

void CanvasSink::Draw(const Frame& frame, const uint32_t* reduced) {
  // The frame points into the machine's memory, which the run goes on writing.
  std::copy_n(frame.indices, kScreenBytes, indices_.begin());
  std::copy_n(frame.palette, kPaletteBytes, palette_.begin());
  kept_reduced_ = reduced != nullptr;
  if (reduced) std::copy_n(reduced, kScreenBytes, reduced_.begin());
  kept_number_ = frame.number;
  kept_time_ = frame.time;
  kept_ = true;
  viewer_.Showing(frame.number, frame.time);
  Present();
}

void CanvasSink::Present() {
  // Canvas pixels are bytes R, G, B, A in memory: on the little-endian wasm, A is the top byte.
  shown_wanted_ = flashes_.wanted();
  const bool reduced = kept_reduced_ && shown_wanted_;
  if (reduced) {
    for (int i = 0; i < kScreenBytes; ++i) {
      const uint32_t p = reduced_[i];
      pixels_[i] = 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
    }
  } else {
    colours_ = PackedPalette(palette_.data(), kRgbaBytes);
    for (int i = 0; i < kScreenBytes; ++i) pixels_[i] = colours_[indices_[i]];
  }
  const std::optional<Scene> scene = SceneAt(kept_number_, map_);
  const std::string clock = FormatClock(kept_time_);
  page::ShownFrame shown;
  shown.rgba = pixels_.data();
  shown.frame_number = kept_number_;
  shown.time_us = WholeMicroseconds(kept_time_);
  shown.clock = clock.c_str();
  shown.scene = scene ? static_cast<int>(*scene) : 0;
  shown.layout = LayOutPicture(page::PictureArea(), Aspect::Vga);
  const Size size = page::WantedLook({shown.layout.w, shown.layout.h});
  // The look draws the frame's own colours, not the reduced picture's.
  if (!reduced && size.width > 0 && CrtLook::Fits(size.height)) {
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
