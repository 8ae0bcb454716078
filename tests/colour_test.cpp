#include "run/colour.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "asset_test_support.h"
#include "host/export/export_assets.h"
#include "png/png.h"
#include "record_test_support.h"
#include "run/run_map.h"
#include "run/time_point.h"

namespace tatitati {
namespace {

TEST(ColourRule, WidensBySixBitReplicationAndNarrowsBack) {
  const std::pair<uint8_t, uint8_t> cases[] = {{0, 0},    {1, 4},    {16, 65},  {21, 85},
                                               {31, 125}, {32, 130}, {42, 170}, {63, 255}};
  for (const auto& [c6, c8] : cases) EXPECT_EQ(WidenComponent(c6), c8) << int{c6};
  for (int c = 0; c < 64; ++c)
    EXPECT_EQ(NarrowComponent(WidenComponent(static_cast<uint8_t>(c))), c);
  EXPECT_EQ(WidenComponent(64 + 21), 85) << "bits above the sixth are not wired";
}

// The picture pipeline (Python) writes the committed pictures' palettes with its own copy of
// the rule; the two must agree on every level, or the packer rejects what the pipeline makes.
TEST(ColourRule, ThePicturePipelineWidensTheSameWay) {
  const std::string command = std::string("python3 -c \"import sys; sys.path.insert(0, '") +
                              TATITATI_SOURCE_DIR +
                              "/tools/pipeline'); import indexed_png; "
                              "print(' '.join(str(indexed_png.expand_component(c)) "
                              "for c in range(64)))\"";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  const int status = ::pclose(pipe);
  if (status != 0) GTEST_SKIP() << "python3 could not run the pipeline's module";
  std::istringstream levels(out);
  for (int c = 0; c < 64; ++c) {
    int c8 = -1;
    levels >> c8;
    EXPECT_EQ(c8, WidenComponent(static_cast<uint8_t>(c))) << "level " << c;
  }
}

// An exported picture shows the colours the screen shows: every pixel of greets.png has the
// colour of that pixel in a recorded frame of the greets scene, wherever the cube and the texts
// leave the picture as it is.
TEST(ColourRule, ExportedGreetsPictureMatchesARecordedFrame) {
  const testing::ScratchFolder folder;
  testing::SaidLines err;
  ASSERT_EQ(ExportAssets(folder.path() / "assets", false, std::ref(err)), 0) << err.str();
  const IndexedPicture exported = ReadIndexedPng(folder.path() / "assets" / "greets.png");

  const auto starts = SceneStartTimes(MapRun(DefaultProfile(), kDefaultFreeMemoryBytes));
  RunSetup setup;
  setup.show_from = starts[static_cast<int>(Scene::Greets)] + 5 * kTicksPerSecond;
  RecordSettings native;
  native.size = Size{kScreenWidth, kScreenHeight};
  ASSERT_EQ(testing::RecordTo(folder / "frame.png", setup, native), 0);
  const IndexedPicture frame = ReadIndexedPng(folder / "frame.png");
  ASSERT_EQ(frame.width, kScreenWidth);

  // The picture fills columns 180..309 of the 200 rows on screen.
  int compared = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < exported.width; ++x) {
      const uint8_t index = exported.pixels[y * exported.width + x];
      if (frame.pixels[y * kScreenWidth + 180 + x] != index) continue;  // drawn over
      ASSERT_EQ(frame.palette[index], exported.palette[index]) << x << ", " << y;
      ++compared;
    }
  }
  EXPECT_GT(compared, exported.width * kScreenHeight * 9 / 10);
}

}  // namespace
}  // namespace tatitati
