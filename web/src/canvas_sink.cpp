#include "canvas_sink.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "page.h"
#include "run/colour.h"
#include "run/pixel_mix.h"
#include "run/time_point.h"

namespace tatitati::web {
namespace {

// A reduced-flash pixel (0xXXRRGGBB) as the canvas's: bytes R, G, B, A in memory, so on the
// little-endian wasm A is the top byte.
uint32_t Rgba(uint32_t p) {
  return 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
}

}  // namespace

void TakeRequests(Viewer& viewer) {
  viewer.SetPaused(page::Paused());
  for (;;) {
    const page::Request request = page::TakeRequest();
    switch (request.kind) {
      case page::Request::kNone:
        if (viewer.paused() && !page::Paused()) page::Pause();
        return;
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
  }
}

void CanvasSink::TakeMoves(int64_t pending) {
  // The moves of one refresh, in one order: the choice of picture first, then the seek. The
  // reduced picture's filter is to see every frame from the start, so once it is wanted the
  // run plays again from its start, unseen up to the seek's frame (or the frame on screen).
  TakeRequests(viewer_);
  if (flashes_.Begin() && kept_) throw SeekBack{viewer_.target().value_or(kept_number_)};
  switch (viewer_.Check(pending)) {
    case Viewer::Wait::Stop:
      throw EndAsked{};
    case Viewer::Wait::Replay:
      throw SeekBack{viewer_.ReplayFrom()};
    case Viewer::Wait::GoOn:
      return;
  }
}

void CanvasSink::ShowFrame(const Frame& frame) {
  const uint32_t* reduced = flashes_.Feed(frame);
  switch (viewer_.Offered(frame.number)) {
    case Viewer::Offer::Skip:
      return;
    case Viewer::Offer::ShowNow:
      // A frame moved to is shown at once, and the run goes on in real time from it (in blend,
      // mixed with those after it).
      if (pacer_.mode() == VideoSync::Blend) Hold(frame, reduced);
      Draw(frame, reduced);
      pacer_.Restart(frame.time, page::NowMs());
      return;
    case Viewer::Offer::Play:
      break;
  }
  for (;;) {
    TakeMoves(frame.number);
    if (viewer_.target()) {
      // A move on, to this frame or one after it.
      if (viewer_.Offered(frame.number) == Viewer::Offer::ShowNow) {
        if (pacer_.mode() == VideoSync::Blend) Hold(frame, reduced);
        Draw(frame, reduced);
        pacer_.Restart(frame.time, page::NowMs());
      }
      return;
    }
    if (page::Paused()) {
      held_ = true;
      if (mixed_) Present();  // a still picture is a whole frame
      NextAnimationFrame();
      continue;
    }
    if (held_) {
      held_ = false;
      pacer_.Restart(frame.time, page::NowMs());
    }
    if (pacer_.mode() == VideoSync::Blend) {
      if (held_frames_[(next_held_ + FrameMix::kMost) % held_frames_.size()].time != frame.time)
        Hold(frame, reduced);
      FrameMix mix;
      std::array<Ticks, FrameMix::kMost> times{};
      switch (pacer_.NextMix(frame.time, page::AnimationFrameMs(), mix, times)) {
        case FramePacer::Step::kShow:
          Draw(frame, reduced, &mix, times.data());
          return;
        case FramePacer::Step::kSkip:
          if (frame.number == map_.last_frame) Draw(frame, reduced);
          return;
        case FramePacer::Step::kWait:
          NextAnimationFrame();
          continue;
      }
    }
    switch (pacer_.Next(frame.time, page::NowMs())) {
      case FramePacer::Step::kShow:
        Draw(frame, reduced);
        return;
      case FramePacer::Step::kSkip:
        // No frame comes after the last to overtake it: the screen a program left is shown.
        if (frame.number == map_.last_frame) Draw(frame, reduced);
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
  pacer_.AnimationFrame(page::AnimationFrameMs());
  pacer_.SetMode(page::Blend() ? VideoSync::Blend : VideoSync::Drop);
  TellSync();
  const bool redraw = page::RedrawWanted();
  if (kept_ && (redraw || flashes_.wanted() != shown_wanted_)) Present();
}

void CanvasSink::TellSync() {
  if (!pacer_.measured()) return;
  const int hz = static_cast<int>(std::lround(pacer_.hz()));
  if (hz == told_hz_ && pacer_.mode() == told_mode_) return;
  told_hz_ = hz;
  told_mode_ = pacer_.mode();
  const bool blend = told_mode_ == VideoSync::Blend;
  const DropCounts drop = blend ? DropCounts{} : CountDrop(pacer_.hz());
  page::TellSync(pacer_.hz(), blend,
                 drop.left_out_per_second > 0.05 ? kVgaHz / drop.left_out_per_second : 0,
                 drop.uneven_per_second > 0.05 ? drop.uneven_per_second : 0);
}

void CanvasSink::Hold(const Frame& frame, const uint32_t* reduced) {
  Held& h = held_frames_[next_held_];
  next_held_ = (next_held_ + 1) % static_cast<int>(held_frames_.size());
  h.rgba.resize(kScreenBytes);
  h.time = frame.time;
  if (reduced && flashes_.wanted()) {
    for (int i = 0; i < kScreenBytes; ++i) h.rgba[i] = Rgba(reduced[i]);
  } else {
    const std::array<uint32_t, 256> colours = PackedPalette(frame.palette, kRgbaBytes);
    for (int i = 0; i < kScreenBytes; ++i) h.rgba[i] = colours[frame.indices[i]];
  }
}

void CanvasSink::Draw(const Frame& frame, const uint32_t* reduced, const FrameMix* mix,
                      const Ticks* times) {
  // The frame points into the machine's memory, which the run goes on writing.
  std::copy_n(frame.indices, kScreenBytes, indices_.begin());
  std::copy_n(frame.palette, kPaletteBytes, palette_.begin());
  kept_reduced_ = reduced != nullptr;
  if (reduced) std::copy_n(reduced, kScreenBytes, reduced_.begin());
  kept_number_ = frame.number;
  kept_time_ = frame.time;
  kept_ = true;
  viewer_.Showing(frame.number, frame.time);
  Present(mix, times);
}

void CanvasSink::Present(const FrameMix* mix, const Ticks* times) {
  shown_wanted_ = flashes_.wanted();
  const bool reduced = kept_reduced_ && shown_wanted_;
  mixed_ = false;
  if (mix && mix->count > 1) {
    // The held frames the mix names by their times (the nearest held where one is gone).
    std::array<const uint32_t*, FrameMix::kMost> pictures{};
    for (int i = 0; i < mix->count; ++i) {
      const Held* best = nullptr;
      for (const Held& h : held_frames_)
        if (h.time >= 0 && (!best || std::abs(h.time - times[i]) < std::abs(best->time - times[i])))
          best = &h;
      pictures[i] = best->rgba.data();  // the frame just held, at least
    }
    MixPixels(pictures.data(), mix->weights.data(), mix->count, kScreenBytes, pixels_.data());
    mixed_ = true;
    mix_ = *mix;
  } else if (reduced) {
    for (int i = 0; i < kScreenBytes; ++i) pixels_[i] = Rgba(reduced_[i]);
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
  if (mixed_ && !shown.look) {  // the look is the kept frame's alone
    shown.mix_weights = mix_.weights.data();
    shown.mix_count = mix_.count;
  }
  page::ShowFrame(shown);
}

}  // namespace tatitati::web
