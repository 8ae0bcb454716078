#include "host/encoder/recipe.h"

#include <sys/resource.h>

#include "host/encoder/part.h"

namespace tatitati {
namespace {

constexpr Recipe kH264Mp4{
    .muxer = "mp4",
    .encoder = "libx264",
    .pixels = AV_PIX_FMT_YUV420P,
    // Three B-frames in a row rather than the five of the animation tuning: the same quality
    // and size for an eighth less work.
    .options = {{"preset", "veryfast"}, {"tune", "animation"}, {"crf", "16"}, {"bf", "3"}},
    .threads = 3,
    .useful_threads = 0,
    .most_workers = 4,
    .part_seconds = 2.0,
    .first_thread_bytes_per_pixel = 80,
    .more_thread_bytes_per_pixel = 14,
    // Slices cost the stream a little (about 1 % at four, 7 % at fifteen at 3200 x 2400), and
    // x264 shares a frame's work less well than its frames'.
    .most_slice_threads = 8,
    .slice_option = {"x264-params", "sliced-threads=1"},
    .slice_thread_bytes_per_pixel = 1,
    // veryfast's; each frame held is its picture and the quarter-size ones x264 looks ahead
    // with (23 MB at 3200 x 2400), and fewer than the B-frames would cost it its choice of them.
    .lookahead = 10,
    .least_lookahead = 3,
    .lookahead_option = "rc-lookahead",
    .lookahead_frame_bytes_per_pixel = 3,
    .reserve_bytes_per_pixel = 16,
};

constexpr Recipe kFfv1Mkv{
    .muxer = "matroska",
    .encoder = "ffv1",
    .pixels = AV_PIX_FMT_BGR0,
    .options =
        {{"level", "3"}, {"coder", "rice"}, {"context", "0"}, {"slices", "4"}, {"slicecrc", "1"}},
    .threads = 1,
    .useful_threads = 4,  // one a slice
    .most_workers = 8,
    .part_seconds = 0.5,
    // Mostly the packet buffer for the worst case that each encoder clears when it opens (148
    // bytes a pixel and a sixteenth more), and two frames; slice threads share them.
    .first_thread_bytes_per_pixel = 170,
    .more_thread_bytes_per_pixel = 0,
    .reserve_bytes_per_pixel = 16,
};

constexpr Recipe kVp9Webm{
    .muxer = "webm",
    .encoder = "libvpx-vp9",
    .pixels = AV_PIX_FMT_YUV420P,
    // In real time VP9 makes no hidden reference frames, so frames held back for them would
    // only cost memory (about 45 MB an encoder at 960 x 720).
    .options = {{"crf", "20"},
                {"b", "0"},
                {"deadline", "realtime"},
                {"cpu-used", "6"},
                {"row-mt", "1"},
                {"lag-in-frames", "0"}},
    .threads = 3,
    .useful_threads = 0,
    .most_workers = 4,
    .part_seconds = 2.0,
    // Measured at 960 x 720, 1920 x 1440 and 3200 x 2400 with 1, 4 and 15 threads. Most of it
    // is the token buffer that libvpx clears when it opens: 48 bytes a pixel, 370 MB at
    // 3200 x 2400. A further thread holds about 6 MB, whatever the size.
    .first_thread_bytes_per_pixel = 78,
    .more_thread_bytes_per_pixel = 0,
    .first_thread_megabytes = 12,
    .more_thread_megabytes = 8,
    .reserve_bytes_per_pixel = 16,
};

// The program and FFmpeg's libraries, before any encoder opens.
constexpr int64_t kProgramBytes = 40 * kMegabyte;
// What an open encoder maps beyond what it holds whatever its size (its tables, the muxer's
// share), and each further thread (its scratch buffers), besides the threads' stacks: measured
// with x264 at 960 x 720 and 3200 x 2400, where a second thread maps 53 and 219 MB.
constexpr int64_t kEncoderReserveBytes = 40 * kMegabyte;
constexpr int64_t kThreadReserveBytes = 32 * kMegabyte;
// An encoder's threads besides those that encode: the worker that feeds it, and x264's or
// libvpx's own (a lookahead, a thread that hands the others their work).
constexpr int kThreadsBesides = 2;

// The address space a thread's stack reserves: the stack limit's, as the C library's threads
// take it (8 MiB where it is unlimited).
int64_t ThreadStackBytes() {
  struct rlimit limit;
  constexpr int64_t kDefault = int64_t{8} << 20;
  if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kDefault;
  return static_cast<int64_t>(limit.rlim_cur) + 4096;  // and its guard page
}

// A waiting picture: its indices and palette, and the reduced-flash picture's pixels where
// the frames may carry them (counted for every picture, as any may).
int64_t PictureBytes(bool reduce_flashes) {
  return static_cast<int64_t>(sizeof(Picture)) +
         (reduce_flashes ? int64_t{kScreenBytes} * static_cast<int64_t>(sizeof(uint32_t)) : 0);
}

}  // namespace

const Recipe& RecipeFor(EncoderKind kind) {
  switch (kind) {
    case EncoderKind::H264Mp4:
      return kH264Mp4;
    case EncoderKind::Ffv1Mkv:
      return kFfv1Mkv;
    case EncoderKind::Vp9Webm:
      break;
  }
  return kVp9Webm;
}

// With the crt look, an encoder also holds the look's picture, in XRGB (FFV1 draws it into its
// own frame).
EncoderCosts CostsOf(const Recipe& recipe, const EncoderSettings& settings, int part_frames) {
  const int64_t pixels = int64_t{settings.place.width} * settings.place.height;
  const int look = settings.crt_look && recipe.pixels == AV_PIX_FMT_YUV420P ? 4 : 0;
  return {
      .threads = recipe.threads,
      .useful_threads = recipe.useful_threads,
      .most_encoders = recipe.most_workers,
      .first_thread_bytes = pixels * (recipe.first_thread_bytes_per_pixel + look) +
                            recipe.first_thread_megabytes * kMegabyte,
      .more_thread_bytes =
          pixels * recipe.more_thread_bytes_per_pixel + recipe.more_thread_megabytes * kMegabyte,
      .part_bytes = int64_t{part_frames} * PictureBytes(settings.reduce_flashes),
      .base_bytes = kProgramBytes,
      .slice_threads = recipe.most_slice_threads,
      .slice_thread_bytes = pixels * recipe.slice_thread_bytes_per_pixel,
      .lookahead = recipe.lookahead,
      .least_lookahead = recipe.least_lookahead,
      .lookahead_frame_bytes = pixels * recipe.lookahead_frame_bytes_per_pixel,
      .encoder_reserve_bytes = kEncoderReserveBytes + pixels * recipe.reserve_bytes_per_pixel +
                               (1 + kThreadsBesides) * ThreadStackBytes(),
      .thread_reserve_bytes =
          kThreadReserveBytes + pixels * recipe.reserve_bytes_per_pixel + ThreadStackBytes(),
  };
}

}  // namespace tatitati
