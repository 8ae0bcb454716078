// A master for video sites as a user makes one: --preset site, --size 4k, and the line that says
// which VGA pixels a size makes uneven.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "record_test_support.h"
#include "run_program.h"

namespace tatitati {
namespace {

using testing::RunCommand;
using testing::RunProgram;
using testing::ScratchFolder;

// A PNG's width and height, from its header.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  const auto word = [&](int at) {
    return uint32_t{header[at]} << 24 | uint32_t{header[at + 1]} << 16 |
           uint32_t{header[at + 2]} << 8 | header[at + 3];
  };
  return {word(16), word(20)};
}

// Each size says whether its VGA pixels are even, and which are not: the picture's, inside its
// bars; a picture smaller than the VGA's leaves pixels out and says nothing.
TEST(SiteSize, SaysWhichVgaPixelsAreUneven) {
  struct Case {
    const char* args;
    uint32_t width, height;
    const char* says;  // "" for no line
  };
  const Case cases[] = {
      {"--size 960x720", 960, 720,
       "--size 960x720: uneven VGA pixels, 120 of the 200 rows are 4 pixels high and 80 are 3 "
       "(even: 1600x1200, or 3200x2400 with --size 4k)"},
      {"--size 1920x1080", 1920, 1080,
       "--size 1920x1080 (the picture 1440x1080): uneven VGA pixels, 160 of the 320 columns are 5 "
       "pixels wide and 160 are 4; 80 of the 200 rows are 6 pixels high and 120 are 5"},
      {"--size 1000x900 --aspect square", 1000, 900,
       "(the picture 1000x625): uneven VGA pixels, 40 of the 320 columns are 4 pixels wide and "
       "280 are 3; 25 of the 200 rows are 4 pixels high and 175 are 3 (even: 1600x1000, or "
       "3200x2000 with --size 4k)"},
      {"--size 1600x1200", 1600, 1200, ""},
      {"--size 4k", 3200, 2400, ""},
      {"--aspect square --size 4k", 3200, 2000, ""},
      {"--size 4k --aspect square", 3200, 2000, ""},
      {"--size 160x100", 160, 100, ""},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string path = folder / "shot.png";
    const auto r = RunProgram("--record '" + path + "' --from 5 --force " + c.args);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(PngSize(path), std::make_pair(c.width, c.height));
    if (*c.says) {
      EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out.find("uneven"), std::string::npos) << r.out;
    }
    // --quiet leaves the line out.
    EXPECT_EQ(
        RunProgram("--record '" + path + "' --from 5 --force --quiet " + c.args).out.find("uneven"),
        std::string::npos);
  }
}

// --preset site alone writes tatitati.mp4 in the current folder: H.264 at 3200 x 2400 and 60
// frames a second, with chapters, and its last line says what it chose; what is given is kept.
TEST(SitePreset, WritesAMasterForVideoSites) {
  ScratchFolder folder;
  const auto r = RunCommand("cd '" + folder.path().string() + "' && '" + TATITATI_BINARY +
                            "' --preset site --from 19 --to 20.5 2>&1");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("wrote tatitati.mp4 ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" frames at 60 fps); for a video site: 3200x2400, each VGA pixel 10 x 12, "
                       "with chapters and subtitles (fin, eng)\n"),
            std::string::npos)
      << r.out;
  const std::string file = folder / "tatitati.mp4";
  const auto probe = RunCommand(
      "ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height,"
      "r_frame_rate -of csv=p=0 '" +
      file + "' 2>&1");
  EXPECT_EQ(probe.out, "h264,3200,2400,60/1\n");
  const auto chapters = RunCommand("ffprobe -v error -show_chapters -of csv=p=0 '" + file + "'");
  EXPECT_NE(chapters.out.find("warp"), std::string::npos) << chapters.out;
  EXPECT_NE(chapters.out.find("logo"), std::string::npos) << chapters.out;

  // What is given wins over the preset's choice.
  const std::string webm = folder / "site.webm";
  const auto given =
      RunProgram("--preset site --record '" + webm + "' --fps 30 --size 640x480 --to 0.5");
  ASSERT_EQ(given.exit_code, 0) << given.out;
  EXPECT_NE(
      given.out.find("frames at 30 fps); for a video site: 640x480, with chapters and subtitles"),
      std::string::npos)
      << given.out;
}

TEST(SitePreset, IsRefusedWhereItMeansNothing) {
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"--preset web", "--preset: 'web' is not a preset (site)"},
      {"--preset site --flash-report", "--preset: does nothing with --flash-report"},
      {"--preset site --record x.gif --size 4k --look crt", "--look crt: a GIF keeps"},
      {"--size 4K --record x.mp4", "--size: '4K' is not WIDTHxHEIGHT"},
  };
  for (const Case& c : cases) {
    const auto r = RunProgram(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace tatitati
