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
  // A run the user ended is not played again for the reduced picture: the end comes first.
  if (viewer_.ended()) return;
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
    if (mixed_) Present();  // a still picture is a whole frame
    return false;
  }
  if (held_) {
    held_ = false;
    pacer_.Restart(t, page::NowMs());
  }
  if (pacer_.mode() == VideoSync::Blend) {
    // The frame waited for joins the held ones (once, though blend may begin during its wait).
    if (held_frames_[(next_held_ + FrameMix::kMost) % held_frames_.size()].time != t)
      Hold(*awaited_, reduced_now_);
    step_ = pacer_.NextMix(t, page::AnimationFrameMs(), mix_due_, mix_times_);
    mixing_ = step_ == FramePacer::Step::kShow;
  } else {
    step_ = pacer_.Next(t, page::NowMs());
    mixing_ = false;
  }
  return step_ != FramePacer::Step::kWait;
}

void CanvasSink::AwaitFrame(ViewerLoop& loop, const Frame& frame) {
  awaited_ = &frame;
  loop.Wait(frame.time, frame.number);
}

void CanvasSink::ShowMoved(const Frame& frame) {
  // A frame moved to is shown at once, and the run goes on in real time from it (in blend,
  // mixed with those after it).
  if (pacer_.mode() == VideoSync::Blend) Hold(frame, reduced_now_);
  Draw(frame, reduced_now_);
  pacer_.Restart(frame.time, page::NowMs());
}

void CanvasSink::ShowInTime(const Frame& frame) {
  // No frame comes after the last to overtake it: the screen a program left is shown.
  if (mixing_)
    Draw(frame, reduced_now_, &mix_due_, mix_times_.data());
  else if (step_ == FramePacer::Step::kShow || frame.number == map_.last_frame)
    Draw(frame, reduced_now_);
}

void CanvasSink::HoldWhilePaused() {
  // Nothing comes after the last frame: any move is back.
  loop_.Wait(map_.last_time, map_.last_frame + 1, Until::Resumed);
}

void CanvasSink::Idle(Ticks /*t*/, Until /*until*/) {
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
