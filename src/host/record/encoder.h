#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/record/frame_writer.h"
#include "host/record/scale.h"
#include "host/record/timeline.h"

namespace tatitati {

enum class EncoderKind {
  H264Mp4,  // H.264 in MP4, 4:2:0: plays everywhere
  Ffv1Mkv,  // FFV1 in Matroska, RGB: lossless, the exact frames
  Vp9Webm,  // VP9 in WebM, 4:2:0
};

// A named stretch of a recording (a scene), in virtual time from the recording's start, so
// that a player can jump to it.
struct Chapter {
  std::string title;
  Ticks start;
  Ticks end;
};

// A line of text shown over a stretch of the recording, in virtual time from its start.
struct Cue {
  Ticks start;
  Ticks end;
  std::string text;  // UTF-8
};

// A subtitle track: its language (ISO 639-2: "fin", "eng"), its title, its cues in order.
struct SubtitleTrack {
  std::string language;
  std::string title;
  std::vector<Cue> cues;
};

struct EncoderSettings {
  EncoderKind kind;
  Placement place;
  FrameRate rate;
  // The picture drawn with the monitor's look (CrtLook at place.w x place.h, square pixels)
  // instead of scaled sharp.
  bool crt_look = false;
  // Frames may carry the reduced-flash picture (RecordedFrame::pixels), which a waiting
  // picture then holds.
  bool reduce_flashes = false;
  // The encoders' threads in all, asked for by hand; 0: planned for the processors and memory
  // this process may use (PlanEncoders).
  int threads = 0;
  // Says on standard error how the threads asked for are spread and the memory they take.
  bool say_plan = false;
  // No line saying that the budget holds no encoder (--quiet).
  bool quiet = false;
  // The scenes of the span recorded, in order.
  std::vector<Chapter> chapters;
  // Tracks of subtitles beside the picture (WebVTT in Matroska and WebM, mov_text in MP4).
  std::vector<SubtitleTrack> subtitles;
};

// A video file written with FFmpeg's libraries: one video frame per recorded frame, at a
// constant rate.
std::unique_ptr<FrameWriter> MakeEncoderWriter(const EncoderSettings& settings,
                                               const std::string& target, bool overwrite);

}  // namespace tatitati
