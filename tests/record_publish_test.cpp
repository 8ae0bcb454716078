// Recordings as a user meets them: the chapters a player lists, and the last line the program
// prints, each checked with ffprobe against the file the program wrote.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "record_test_support.h"
#include "run/intro_run.h"
#include "run/program.h"
#include "run/run_map.h"
#include "run/time_point.h"
#include "run_program.h"

namespace tatitati {
namespace {

using testing::RunCommand;
using testing::RunProgram;
using testing::ScratchFolder;

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

// What ffprobe prints for `entries` of the file, one line each, fields split at commas.
std::vector<std::vector<std::string>> Probe(const std::string& path, const std::string& entries) {
  const auto r =
      RunCommand("ffprobe -v error -of csv=p=0 " + entries + " " + Quoted(path) + " 2>&1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

struct ChapterSeen {
  std::string title;
  double start, end;  // seconds from the recording's start
};

std::vector<ChapterSeen> ChaptersOf(const std::string& path) {
  std::vector<ChapterSeen> chapters;
  for (const auto& row :
       Probe(path, "-show_chapters -show_entries chapter=start_time,end_time:chapter_tags=title")) {
    EXPECT_EQ(row.size(), 3u);
    if (row.size() == 3) chapters.push_back({row[2], std::stod(row[0]), std::stod(row[1])});
  }
  return chapters;
}

// The scenes' starts and the run's end on the default PC, in seconds of virtual time.
struct RunTimes {
  std::array<double, 4> starts;
  double end;
};

const RunTimes& DefaultRunTimes() {
  static const RunTimes times = [] {
    RunTimes t;
    const auto starts = SceneStartTimes(MapRun(DefaultProfile(), kDefaultFreeMemoryBytes));
    for (int i = 0; i < kSceneCount; ++i) t.starts[i] = Seconds(starts[i]);
    t.end = Seconds(RunIntro(RunSetup{}).end_time);
    return t;
  }();
  return times;
}

// The time of the frame a time stands for (FirstFrameAt), in seconds.
double FrameSeconds(double t) {
  return Seconds(RetraceStart(FirstFrameAt(std::llround(t * kTicksPerSecond))));
}

struct ChapterCase {
  const char* name;
  const char* file;
  const char* args;  // after --record FILE; a shell command line ($F: the file, as the cases say)
  double from, to;   // the span recorded, in seconds of the run (to < 0: the run's end)
};

void PrintTo(const ChapterCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordChapters : public ::testing::TestWithParam<ChapterCase> {};

// A player jumps to a scene: every video names the scenes in the span recorded, at the times
// they start, from the recording's start (a scene under way at the start begins there).
TEST_P(RecordChapters, NameTheScenesAtTheirTimesInTheSpan) {
  const ChapterCase& c = GetParam();
  ScratchFolder folder;
  const std::string path = folder / c.file;
  std::string args = c.args;
  if (const auto at = args.find("$F"); at != std::string::npos) args.replace(at, 2, Quoted(path));
  const auto r = RunProgram(args);
  ASSERT_EQ(r.exit_code, 0) << r.out;

  const RunTimes& run = DefaultRunTimes();
  // The recording starts with the frame --from stands for, at its time; a scene's chapter at
  // the time of its first frame (these videos are at the VGA's rate, a recorded frame for each
  // of the run's).
  const double start = FrameSeconds(std::max(c.from, Seconds(RetraceStart(0))));
  const double end = (c.to < 0 ? run.end : c.to) - start;
  std::vector<ChapterSeen> want;
  for (int i = 0; i < kSceneCount; ++i) {
    if (run.starts[i] >= start + end) continue;
    const double scene_end =
        i < 3 && run.starts[i + 1] < start + end ? FrameSeconds(run.starts[i + 1]) - start : end;
    const double from = std::max(FrameSeconds(run.starts[i]) - start, 0.0);
    if (scene_end > from) want.push_back({kSceneNames[i], from, scene_end});
  }
  const auto seen = ChaptersOf(path);
  ASSERT_EQ(seen.size(), want.size()) << r.out;
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].title);
    EXPECT_EQ(seen[i].title, want[i].title);
    // MP4 keeps a chapter's times to the millisecond, Matroska to the nanosecond.
    EXPECT_NEAR(seen[i].start, want[i].start, 1e-3);
    EXPECT_NEAR(seen[i].end, want[i].end, 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Videos, RecordChapters,
    ::testing::Values(ChapterCase{"WholeRunMp4", "run.mp4", "--record $F --size 320x240", 0, -1},
                      ChapterCase{"WholeRunMkv", "run.mkv", "--record $F", 0, -1},
                      ChapterCase{"WholeRunWebm", "run.webm", "--record $F --size 320x240", 0, -1},
                      // Cut inside the warp and inside the logo: two chapters, the first from 0.
                      ChapterCase{"SpanMkv", "span.mkv", "--record $F --from 13 --to 25", 13, 25},
                      // An MP4 to a pipe is written in fragments; its chapters go with it.
                      ChapterCase{
                          "SpanMp4ThroughAPipe", "pipe.mp4",
                          "--record - --format mp4 --size 320x240 --from 13 --to 25 --quiet > $F",
                          13, 25}),
    [](const auto& p) { return std::string(p.param.name); });

// The frame a command writes to standard output as raw 24-bit RGB.
std::vector<uint8_t> RgbFrom(const std::string& command) {
  const auto r = RunCommand(command + " -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
  return std::vector<uint8_t>(r.out.begin(), r.out.end());
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / static_cast<double>(a.size());
}

// As a user jumps to the logo's chapter of a whole run's MP4: ffmpeg's -ss at the chapter's
// start gives the logo's first frame, exactly, and mpv's --start='#3' shows it too (mpv draws
// its colours its own way: nearer it than the warp's last frame by far).
TEST(RecordChapterJumps, ShowTheScenesFirstFrameInFfmpegAndMpv) {
  ScratchFolder folder;
  const std::string path = folder / "run.mp4";
  const auto r = RunProgram("--record " + Quoted(path) + " --size 320x240");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const auto chapters = ChaptersOf(path);
  ASSERT_EQ(chapters.size(), 4u);
  ASSERT_EQ(chapters[2].title, "logo");
  const int64_t logo =
      FirstFrameAt(SceneStartTimes(MapRun(DefaultProfile(), kDefaultFreeMemoryBytes))[2]);
  const std::string in = " -i " + Quoted(path);
  auto nth = [&](int64_t n) {
    return RgbFrom("ffmpeg -v error" + in + " -vf 'select=eq(n\\," + std::to_string(n) +
                   ")' -vsync 0 -frames:v 1");
  };
  const std::vector<uint8_t> first = nth(logo), before = nth(logo - 1);
  ASSERT_EQ(first.size(), 320u * 240 * 3);
  ASSERT_NE(first, before);
  const std::string at = fmt::format("{:.3f}", chapters[2].start);
  EXPECT_EQ(RgbFrom("ffmpeg -v error -ss " + at + in + " -frames:v 1"), first) << "at " << at;

  if (std::system("command -v mpv >/dev/null 2>&1") != 0) GTEST_SKIP() << "mpv is not installed";
  const std::string shots = folder / "mpv";
  const auto played = RunCommand(
      "mpv --no-config --really-quiet --ao=null --vo=image "
      "--vo-image-format=png --vo-image-outdir=" +
      Quoted(shots) + " --frames=1 --start='#3' " + Quoted(path) + " 2>&1");
  ASSERT_EQ(played.exit_code, 0) << played.out;
  const std::vector<uint8_t> shown =
      RgbFrom("ffmpeg -v error -i " + Quoted(shots + "/00000001.png") + " -frames:v 1");
  const double to_first = MeanDifference(shown, first), to_before = MeanDifference(shown, before);
  EXPECT_LT(to_first * 4, to_before)
      << to_first << " from the logo's first frame, " << to_before << " from the frame before";
}

struct LastLineCase {
  const char* name;
  const char* file;
  const char* args;
  double fps;  // the rate the line and the file give
};

void PrintTo(const LastLineCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordLastLine : public ::testing::TestWithParam<LastLineCase> {};

// The last line says what was written, also with --quiet and with no terminal: the name, the
// size, the length, the frames and their rate, each as ffprobe finds them in the file.
TEST_P(RecordLastLine, SaysWhatTheFileHolds) {
  const LastLineCase& c = GetParam();
  ScratchFolder folder;
  const std::string path = folder / c.file;
  const auto r = RunProgram("--record " + Quoted(path) + " --quiet " + c.args);
  ASSERT_EQ(r.exit_code, 0) << r.out;

  // "tatitati: wrote NAME (SIZE UNIT, M:SS.CC, FRAMES frames at FPS fps)"
  const std::string prefix = "tatitati: wrote ";
  ASSERT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
  ASSERT_EQ(r.out.substr(r.out.size() - 6), " fps)\n") << r.out;
  const auto open = r.out.rfind(" (");
  ASSERT_NE(open, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(prefix.size(), open - prefix.size()), path);
  const std::string inside = r.out.substr(open + 2, r.out.size() - open - 2 - 6);
  double size = 0, fps = 0;
  char unit[8] = {};
  int minutes = 0, seconds = 0, hundredths = 0;
  char frames_text[32] = {};
  ASSERT_EQ(std::sscanf(inside.c_str(), "%lf %7[a-zA-Z], %d:%2d.%2d, %31[0-9,] frames at %lf",
                        &size, unit, &minutes, &seconds, &hundredths, frames_text, &fps),
            7)
      << r.out;

  // The size, to the one decimal it gives.
  const double bytes = static_cast<double>(std::filesystem::file_size(path));
  const std::string units = unit;
  const double scale = units == "MB" ? 1e6 : units == "KB" ? 1e3 : 1;
  EXPECT_NEAR(size * scale, bytes, 0.05 * scale);

  // The length, in hundredths rounded down: the file's duration.
  const double length = minutes * 60 + seconds + hundredths / 100.0;
  const auto format = Probe(path, "-show_entries format=duration");
  ASSERT_EQ(format.size(), 1u);
  const double duration = std::stod(format[0][0]);
  EXPECT_LE(length, duration + 1e-6);
  EXPECT_GT(length + 0.0105, duration);

  // The frames, counted in the file, and their rate.
  std::string frames = frames_text;
  frames.erase(std::remove(frames.begin(), frames.end(), ','), frames.end());
  const auto stream =
      Probe(path, "-select_streams v -count_packets -show_entries stream=nb_read_packets");
  ASSERT_EQ(stream.size(), 1u);
  EXPECT_EQ(frames, stream[0][0]);
  EXPECT_NEAR(fps, c.fps, 5e-4);
  EXPECT_NEAR(std::stoll(frames) / duration, c.fps, 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Videos, RecordLastLine,
    ::testing::Values(
        LastLineCase{"Mp4", "x.mp4", "--from 10 --to 14 --size 320x240", 125875.0 / 1796},
        LastLineCase{"Mkv", "x.mkv", "--from 10 --to 12.5", 125875.0 / 1796},
        // For a site that takes at most 60 frames a second: exactly 60 a second.
        LastLineCase{"Webm60", "x.webm", "--from 10 --to 12 --fps 60 --size 320x240", 60}),
    [](const auto& p) { return std::string(p.param.name); });

// A GIF keeps one picture for a run of frames that do not change: its line counts the pictures
// the file holds, and its length is their delays in all.
TEST(RecordLastLine, AGifSaysThePicturesItHolds) {
  ScratchFolder folder;
  const std::string path = folder / "x.gif";
  // (--quiet: without the line on 320 x 240's uneven VGA pixels.)
  const auto r = RunProgram("--record " + Quoted(path) + " --to 2 --size 320x240 --quiet");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const auto stream = Probe(path, "-count_packets -show_entries stream=nb_read_packets");
  const auto format = Probe(path, "-show_entries format=duration");
  ASSERT_EQ(stream.size(), 1u);
  ASSERT_EQ(format.size(), 1u);
  const int pictures = std::stoi(stream[0][0]);
  const auto hundredths = std::lround(std::stod(format[0][0]) * 100);
  char length[64];
  std::snprintf(length, sizeof length, "%ld:%02ld.%02ld", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  EXPECT_EQ(r.out, "tatitati: wrote " + path + " (" +
                       FormatBytes(std::filesystem::file_size(path)) + ", " + length + ", " +
                       std::to_string(pictures) + " pictures showing 100 frames at 50 fps)\n");
}

// Traces and exported assets end with the same kind of line.
TEST(LastLine, TracesAndExportsSayWhatWasWritten) {
  ScratchFolder folder;
  const std::string trace = folder / "t.jsonl";
  const auto traced = RunProgram("--headless --machine instant --to 5 --trace " + Quoted(trace));
  ASSERT_EQ(traced.exit_code, 0) << traced.out;
  std::ifstream in(trace);
  int64_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  EXPECT_EQ(traced.out, "tatitati: wrote " + trace + " (" +
                            FormatBytes(std::filesystem::file_size(trace)) + ", " +
                            FormatCount(lines) + " lines)\n");

  // The trace to standard output is the reader's: nothing is added to it or said.
  std::string command = Quoted(TATITATI_BINARY);
  command += " --headless --machine instant --to 1 --trace - 2>&1 >/dev/null";
  const auto piped = RunCommand(command);
  EXPECT_EQ(piped.out, "");

  const std::string dir = folder / "assets";
  const auto exported = RunProgram("--export-assets " + Quoted(dir));
  ASSERT_EQ(exported.exit_code, 0) << exported.out;
  uint64_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) bytes += entry.file_size();
  EXPECT_EQ(exported.out, "tatitati: wrote 8 files to " + dir + " (" + FormatBytes(bytes) + ")\n");
}

}  // namespace
}  // namespace tatitati
