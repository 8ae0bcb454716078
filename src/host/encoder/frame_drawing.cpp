/*
 * Turns a picture's palette indices, or its ready-made pixels, into a frame for the encoder. The
 * constructor picks the drawing route once, from the look and the pixel format. Draw finds a frame
 * that may be written, and DrawInto fills only the picture's place, since the bars were painted
 * when the frame was made.
 */
#include "host/encoder/frame_drawing.h"

#include <cstring>

#include "run/colour.h"

namespace tatitati {

FrameDrawer::FrameDrawer(const EncoderSettings& settings, AVPixelFormat pixels)
    : place_(settings.place), pixels_(pixels), yuv_(pixels == AV_PIX_FMT_YUV420P) {
  // Exactly one of look_, sharp_ and nearest_ is set here, and DrawInto picks its branch by which
  // one it finds.
  if (settings.crt_look) {
    look_.emplace(place_.w, place_.h);
    if (yuv_) drawn_.resize(static_cast<std::size_t>(place_.w) * place_.h);
  } else if (yuv_) {
    sharp_.emplace(place_);
  } else {
    nearest_.emplace(place_);
  }
  frames_[0] = BlackFrame();
}

// A frame with black bars, drawn into where the picture goes.
FramePtr FrameDrawer::BlackFrame() const {
  FramePtr f(av_frame_alloc());
  if (!f) throw EncodeError{"out of memory"};
  f->format = pixels_;
  f->width = place_.width;
  f->height = place_.height;
  f->sample_aspect_ratio = AVRational{place_.sar_num, place_.sar_den};
  Check(av_frame_get_buffer(f.get(), 0), "frame");
  for (int plane = 0; plane < (yuv_ ? 3 : 1); ++plane) {
    const int rows = plane == 0 ? f->height : f->height / 2;
    // Black is 16 in limited-range luma and 128 in neutral chroma, but plain zeros in RGB.
    const int black = !yuv_ ? 0 : plane == 0 ? 16 : 128;
    std::memset(f->data[plane], black, static_cast<std::size_t>(f->linesize[plane]) * rows);
  }
  return f;
}

AVFrame* FrameDrawer::Draw(const Picture& picture) {
  // A frame the encoder still references is not writable, so the other one is tried; it is made
  // only when first needed.
  if (!av_frame_is_writable(frames_[drawing_].get())) {
    drawing_ ^= 1;
    if (!frames_[drawing_]) frames_[drawing_] = BlackFrame();
  }
  Check(av_frame_make_writable(frames_[drawing_].get()), "frame");
  AVFrame* const frame = frames_[drawing_].get();
  DrawInto(*frame, picture);
  return frame;
}

void FrameDrawer::DrawInto(AVFrame& frame, const Picture& picture) {
  const uint32_t* const pixels = picture.pixels.empty() ? nullptr : picture.pixels.data();
  if (look_ && yuv_) {
    look_->Draw(picture.indices.data(), picture.palette.data(), drawn_.data(), place_.w);
    // Chroma planes are half size both ways: a place at x 10, y 6 starts at 5, 3 in them.
    uint8_t* const planes[3] = {
        frame.data[0] + static_cast<std::ptrdiff_t>(place_.y) * frame.linesize[0] + place_.x,
        frame.data[1] + static_cast<std::ptrdiff_t>(place_.y / 2) * frame.linesize[1] +
            place_.x / 2,
        frame.data[2] + static_cast<std::ptrdiff_t>(place_.y / 2) * frame.linesize[2] +
            place_.x / 2};
    XrgbToYuv420(drawn_.data(), place_.w, place_.h, place_.w, planes, frame.linesize);
  } else if (look_) {
    // BGR0 in memory is XRGB as a 32-bit word on a little-endian machine.
    const int stride = frame.linesize[0] / 4;
    look_->Draw(picture.indices.data(), picture.palette.data(),
                reinterpret_cast<uint32_t*>(frame.data[0]) +
                    static_cast<std::ptrdiff_t>(place_.y) * stride + place_.x,
                stride);
  } else if (sharp_) {
    // The last argument is true only if this frame was also the last one drawn; when two frames
    // alternate it is false.
    sharp_->Scale(picture.indices.data(), picture.palette.data(), frame.data, frame.linesize,
                  pixels, frame.data[0] == sharp_drawn_);
    sharp_drawn_ = frame.data[0];
  } else if (pixels) {
    nearest_->ScaleXrgb(pixels, reinterpret_cast<uint32_t*>(frame.data[0]), frame.linesize[0] / 4);
  } else {
    nearest_->ScalePixels(picture.indices.data(), PackedPalette(picture.palette.data()),
                          reinterpret_cast<uint32_t*>(frame.data[0]), frame.linesize[0] / 4);
  }
}

}  // namespace tatitati
