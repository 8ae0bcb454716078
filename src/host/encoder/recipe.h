#pragma once

#include "host/record/encoder.h"
#include "host/record/encoder_plan.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace tatitati {

struct Option {
  const char* key;
  const char* value;
};

// How each kind is made. The encoders' options are chosen for pixel art: sharp edges and flat
// colours.
struct Recipe {
  const char* muxer;
  const char* encoder;
  AVPixelFormat pixels;
  Option options[6];  // unused ones are null
  // Each encoder's own threads once every encoder has a processor (PlanEncoders), and the most
  // an encoder keeps busy (0: no limit).
  int threads;
  int useful_threads;
  int most_workers;     // encoders at once, each with its part in memory
  double part_seconds;  // the length of a part that one encoder makes (see VideoWriter)
  // What one open encoder holds, in bytes per pixel of the picture: its first thread, and each
  // further one (measured at 960 x 720 and 1920 x 1440; it grows with the picture), and in
  // megabytes whatever the picture's size.
  int first_thread_bytes_per_pixel;
  int more_thread_bytes_per_pixel;
  int first_thread_megabytes = 0;
  int more_thread_megabytes = 0;
  // Threads that share each frame by slices instead (EncoderCosts::slice_threads): the most,
  // the option that asks for them, and what each holds a pixel. None where `most` is 0.
  int most_slice_threads = 0;
  Option slice_option{};
  int slice_thread_bytes_per_pixel = 0;
  // The frames the encoder looks ahead by its options, the fewest the plan may shorten that to
  // and the option that does (EncoderCosts::lookahead), and what a frame held costs a pixel.
  int lookahead = 0;
  int least_lookahead = 0;
  const char* lookahead_option = nullptr;
  int lookahead_frame_bytes_per_pixel = 0;
  // The address space an encoder maps beyond what it holds (EncoderCosts), a pixel.
  int reserve_bytes_per_pixel = 0;
};

const Recipe& RecipeFor(EncoderKind kind);

// What one encoder of the recipe holds at the recording's size, with parts of `part_frames`.
EncoderCosts CostsOf(const Recipe& recipe, const EncoderSettings& settings, int part_frames);

}  // namespace tatitati
