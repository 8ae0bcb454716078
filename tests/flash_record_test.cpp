#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flash/flash_analyser.h"
#include "record_test_support.h"
#include "run_program.h"

namespace tatitati {
namespace {

using testing::DecodeVideo;
using testing::RecordTo;
using testing::ScratchFolder;
using testing::Span;

// A lossless recording at the native size: each decoded picture is the frame's 320 x 200
// pixels, 0xXXRRGGBB (bgr0 in memory).
testing::DecodedVideo Lossless(const ScratchFolder& folder, const std::string& name, double from,
                               double to, bool reduce) {
  RecordSettings o;
  o.reduce_flashes = reduce;
  EXPECT_EQ(RecordTo(folder / name, Span(from, to), o), 0);
  testing::DecodedVideo video = DecodeVideo(folder / name, true);
  EXPECT_EQ(video.format, AV_PIX_FMT_BGR0);
  return video;
}

FlashResult Analyse(const testing::DecodedVideo& video, double from) {
  FlashAnalyser analyser(kScreenWidth, kScreenHeight, {kDesktopViewing, kLargeScreenViewing});
  std::vector<uint32_t> pixels(kScreenBytes);
  for (std::size_t i = 0; i < video.pictures.size(); ++i) {
    std::memcpy(pixels.data(), video.pictures[i].data(), pixels.size() * 4);
    analyser.AddXrgb(FromMicroseconds(static_cast<int64_t>((from + video.times[i]) * 1e6)),
                     pixels.data());
  }
  FlashResult result = analyser.Result(0);
  const FlashResult large = analyser.Result(1);
  result.spans.insert(result.spans.end(), large.spans.begin(), large.spans.end());
  return result;
}

// The recording a user makes of the warp: the original breaks the thresholds, the reduced one,
// measured from the file, passes.
TEST(FlashRecording, TheReducedWarpRecordedPassesWhereTheOriginalFails) {
  ScratchFolder folder;
  EXPECT_FALSE(Analyse(Lossless(folder, "original.mkv", 12, 15, false), 12).passes());
  EXPECT_TRUE(Analyse(Lossless(folder, "reduced.mkv", 12, 15, true), 12).passes());
}

// A reduced frame is the same wherever the recording starts, and outside the reduced stretches
// the reduced recording is the original, byte for byte.
TEST(FlashRecording, TheReducedPictureDoesNotDependOnWhereTheRecordingStarts) {
  ScratchFolder folder;
  const auto early = Lossless(folder, "early.mkv", 11.9, 12.3, true);
  const auto late = Lossless(folder, "late.mkv", 12.1, 12.3, true);
  const auto original = Lossless(folder, "original.mkv", 12.1, 12.3, false);
  ASSERT_GT(early.pictures.size(), late.pictures.size() + 10);
  const std::size_t offset = early.pictures.size() - late.pictures.size();
  for (std::size_t i = 0; i < late.pictures.size(); ++i)
    ASSERT_EQ(testing::Differences(early.pictures[offset + i], late.pictures[i]), 0u) << i;
  EXPECT_NE(testing::Differences(late.pictures[0], original.pictures[0]), 0u);

  const auto after = Lossless(folder, "after.mkv", 30, 30.2, true);
  const auto after_original = Lossless(folder, "after-original.mkv", 30, 30.2, false);
  ASSERT_EQ(after.pictures.size(), after_original.pictures.size());
  for (std::size_t i = 0; i < after.pictures.size(); ++i)
    EXPECT_EQ(testing::Differences(after.pictures[i], after_original.pictures[i]), 0u) << i;
}

// From the command line: a screenshot of the reduced picture is the frame of a reduced PNG
// sequence at the same moment; outside the stretches it is the original's file; the kinds that
// cannot show it are refused.
TEST(FlashRecording, ScreenshotsAndSequencesOfTheReducedPictureAgree) {
  using testing::RunProgram;
  ScratchFolder folder;
  auto record = [&](const std::string& args) {
    const auto run = RunProgram("--quiet --size 320x200 " + args);
    EXPECT_EQ(run.exit_code, 0) << args << "\n" << run.out;
  };
  auto bytes = [&](const std::string& name) {
    std::ifstream in(folder / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  };
  record("--flashes reduce --record '" + folder / "shot.png" + "' --from 12");
  record("--flashes reduce --record '" + folder / "seq-%d.png" + "' --from 11.9 --to 12.05");
  record("--record '" + folder / "sharp.png" + "' --from 12");
  // Frame 7 of the sequence, at 11.9 + 7 / 70.086 s, shows the retrace the shot at 12 shows.
  EXPECT_EQ(bytes("shot.png"), bytes("seq-7.png"));
  EXPECT_NE(bytes("shot.png"), bytes("sharp.png"));
  record("--flashes reduce --record '" + folder / "late.png" + "' --from 40");
  record("--record '" + folder / "late-sharp.png" + "' --from 40");
  EXPECT_EQ(bytes("late.png"), bytes("late-sharp.png"));

  for (const std::string args :
       {"--flashes reduce --record x.gif", "--flashes reduce --look crt --record x.png",
        "--flashes reduce --look crt", "--flashes reduce --headless",
        "--flashes sometimes --flash-report"}) {
    const auto refused = RunProgram(args);
    EXPECT_EQ(refused.exit_code, 2) << args << "\n" << refused.out;
    EXPECT_NE(refused.out.find("--flashes"), std::string::npos) << refused.out;
  }
}

}  // namespace
}  // namespace tatitati
