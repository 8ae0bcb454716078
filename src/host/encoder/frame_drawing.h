#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/encoder/ffmpeg.h"
#include "host/encoder/part.h"
#include "host/record/encoder.h"
#include "host/record/scale.h"
#include "look/crt_look.h"

namespace tatitati {

// Draws the run's pictures, kept as indices and a palette until their encoder takes them, into
// the frames an encoder is sent: scaled sharp (to Y'CbCr or RGB) or with the monitor's look,
// inside black bars. Each encoder draws its own pictures, and allocates nothing a picture.
class FrameDrawer {
 public:
  FrameDrawer(const EncoderSettings& settings, AVPixelFormat pixels);

  // The frame showing `picture`, to send to the encoder (valid until the next call).
  AVFrame* Draw(const Picture& picture);

 private:
  FramePtr BlackFrame() const;
  void DrawInto(AVFrame& frame, const Picture& picture);

  Placement place_;
  AVPixelFormat pixels_;
  bool yuv_;
  // An encoder that keeps the frame it was sent until the next (FFV1) gets the other of two
  // frames to draw into, rather than a copy of the one it holds made for every picture.
  std::array<FramePtr, 2> frames_;
  int drawing_ = 0;
  std::optional<SharpYuvScaler> sharp_;
  std::optional<NearestScaler> nearest_;
  std::optional<CrtLook> look_;
  std::vector<uint32_t> drawn_;  // the look's picture, for Y'CbCr
  // The planes the sharp scaler drew into last: a frame still holding them is drawn again only
  // where its picture changed.
  const uint8_t* sharp_drawn_ = nullptr;
};

}  // namespace tatitati
