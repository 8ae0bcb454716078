// The intro's words as a recording's subtitles: the cues made from the texts and their times,
// and the tracks a user finds in each kind of video.

#include "host/record/subtitles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/time.h"
#include "record_test_support.h"
#include "run/time_point.h"
#include "run_program.h"

namespace tatitati {
namespace {

using testing::RunCommand;
using testing::RunProgram;
using testing::ScratchFolder;

constexpr FrameRate k60{60, 1};

IntroText Text(int64_t frame, const char* finnish, const char* english) {
  IntroText t;
  t.frame = frame;
  t.time = RetraceStart(frame);
  t.finnish = finnish;
  t.english = english;
  return t;
}

// Each cue as "start-end text" in milliseconds, for one track.
std::vector<std::string> Cues(const SubtitleTrack& track) {
  std::vector<std::string> cues;
  for (const Cue& c : track.cues)
    cues.push_back(std::to_string(c.start * 1000 / kTicksPerSecond) + "-" +
                   std::to_string(c.end * 1000 / kTicksPerSecond) + " " + c.text);
  return cues;
}

std::string Ms(Ticks t) {
  return std::to_string(t * 1000 / kTicksPerSecond);
}

// When a 60 fps recording from `start` first shows the run's frame `frame`, from its start.
Ticks Shown(int64_t frame, Ticks start) {
  if (RetraceStart(frame) <= start) return 0;
  int64_t k = 0;
  while (RecordedFrameTime(k60, k) < RetraceStart(frame) - start) ++k;
  return RecordedFrameTime(k60, k);
}

TEST(Subtitles, CuesLastUntilTheNextTextOrTheSceneEnds) {
  // Two scenes: the first from the run's start, the second from frame 700 (about 10 s).
  const std::vector<Ticks> scenes = {0, RetraceStart(700)};
  const std::vector<IntroText> texts = {
      Text(0, "YKSI", "ONE"),      Text(0, "KAKSI", "TWO"),     // one frame: one cue
      Text(140, "KOLME", "THREE"),                              // until its scene ends
      Text(710, "NELJÄ", "FOUR"),  Text(720, "VIISI", "FIVE"),  // too short: goes on
      Text(900, "KUUSI", "SIX"),
  };
  const Ticks start = RetraceStart(0), end = RetraceStart(1000);
  const std::vector<SubtitleTrack> tracks = SubtitlesOf(texts, scenes, start, end, k60);
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].language, "fin");
  EXPECT_EQ(tracks[1].language, "eng");
  const auto shown = [&](int64_t frame) { return Ms(Shown(frame, start)); };
  EXPECT_EQ(Cues(tracks[1]), (std::vector<std::string>{
                                 "0-" + shown(140) + " ONE\nTWO",
                                 shown(140) + "-" + shown(700) + " THREE",
                                 shown(710) + "-" + shown(720) + " FOUR",
                                 shown(720) + "-" + shown(900) + " FOUR\nFIVE",
                                 shown(900) + "-" + Ms(end - start) + " SIX",
                             }));
  EXPECT_EQ(tracks[0].cues[3].text, "NELJÄ\nVIISI");

  // A span from inside the second scene: what is the last text of its scene at the start
  // begins at 0, the first scene's are gone, and the last cue ends with the span.
  const Ticks later = RetraceStart(800), stop = RetraceStart(950);
  EXPECT_EQ(Cues(SubtitlesOf(texts, scenes, later, stop, k60)[1]),
            (std::vector<std::string>{
                "0-" + Ms(Shown(900, later)) + " FOUR\nFIVE",
                Ms(Shown(900, later)) + "-" + Ms(stop - later) + " SIX",
            }));
  // A span that ends before a text leaves it out.
  EXPECT_EQ(SubtitlesOf(texts, scenes, start, RetraceStart(100), k60)[0].cues.size(), 1u);
}

// The tracks as ffprobe lists them in each kind of video, with their languages, and the words
// at their times as ffmpeg reads them back; --subtitles none leaves them out.
TEST(Subtitles, EveryVideoCarriesTheTwoTracks) {
  struct Case {
    const char* file;
    const char* codec;
  };
  const Case cases[] = {{"s.mp4", "mov_text"}, {"s.mkv", "webvtt"}, {"s.webm", "webvtt"}};
  const FrameRate native{125875, 1796};
  std::string greeting;
  for (const IntroText& text : IntroTexts(DefaultProfile(), kDefaultFreeMemoryBytes)) {
    if (text.finnish != "VORTAMI GREETS:") continue;
    const Ticks first = RetraceStart(FirstFrameAt(35 * kTicksPerSecond));
    int64_t k = 0;
    while (first + RecordedFrameTime(native, k) < RetraceStart(text.frame)) ++k;
    const int64_t ms = RecordedFrameTime(native, k) * 1000 / kTicksPerSecond;
    char at[32];
    std::snprintf(at, sizeof at, "00:%02lld.%03lld --> ", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    greeting = std::string("\n") + at;
  }
  ASSERT_FALSE(greeting.empty());
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = folder / c.file;
    const auto r =
        RunProgram("--record '" + path + "' --quiet --from 35 --to 40 --size 320x240 --force");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const auto streams = RunCommand(
        "ffprobe -v error -select_streams s -show_entries stream=codec_name:stream_tags=language "
        "-of csv=p=0 '" +
        path + "'");
    EXPECT_EQ(streams.out, std::string(c.codec) + ",fin\n" + c.codec + ",eng\n");
    // The greeting, from the video's first frame that shows it whole (to the millisecond).
    const auto english = RunCommand("ffmpeg -v error -i '" + path + "' -map 0:s:1 -f webvtt -");
    const auto cue = english.out.find(greeting);
    ASSERT_NE(cue, std::string::npos) << greeting << english.out;
    EXPECT_NE(english.out.find("\nVORTAMI GREETS:\n", cue), std::string::npos) << english.out;
    const auto finnish = RunCommand("ffmpeg -v error -i '" + path + "' -map 0:s:0 -f webvtt -");
    EXPECT_NE(finnish.out.find("\nVELTOR\n"), std::string::npos) << finnish.out;

    const auto none = RunProgram("--record '" + path +
                                 "' --quiet --from 35 --to 40 --size 320x240 --force "
                                 "--subtitles none");
    ASSERT_EQ(none.exit_code, 0) << none.out;
    EXPECT_EQ(RunCommand("ffprobe -v error -select_streams s -show_entries stream=index -of "
                         "csv=p=0 '" +
                         path + "'")
                  .out,
              "");
  }
  for (const char* args : {"--record x.gif --subtitles none", "--record x.png --subtitles all"}) {
    const auto r = RunProgram(args);
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find("--subtitles: only a video"), std::string::npos) << r.out;
  }
  EXPECT_NE(RunProgram("--record x.mp4 --subtitles fi").out.find("'fi'"), std::string::npos);
}

}  // namespace
}  // namespace tatitati
