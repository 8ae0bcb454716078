// Runs the build's asset packer on the committed pictures and on pictures with one fault each.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "asset_test_support.h"
#include "intro/asset_block.h"
#include "png/png.h"
#include "run/colour.h"

namespace tatitati {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

const fs::path kPictures = fs::path(TATITATI_SOURCE_DIR) / "assets" / "pictures";
// Each role is both the packer's option and the file's name without its extension: "logo" gives
// --logo and logo.png.
const char* const kRoles[] = {"title", "warp", "logo", "greets"};

// The packer's exit code, or -1 if it could not be started through the pipe or did not exit
// normally; `output` holds what it wrote to both streams.
struct PackerRun {
  int status;
  std::string output;
};

PackerRun RunPacker(const fs::path& dir, const fs::path& out) {
  // The command goes through a shell; the single quotes keep a path with spaces in one piece.
  std::string command = std::string("'") + TATITATI_ASSET_PACKER_PATH + "'";
  for (const char* role : kRoles)
    command +=
        std::string(" --") + role + " '" + (dir / (std::string(role) + ".png")).string() + "'";
  // popen reads standard output only, so the error stream is joined to it to catch the messages.
  command += " --out '" + out.string() + "' 2>&1";
  PackerRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  // A line longer than the buffer comes in several pieces, which are appended in order and so join
  // up again.
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  // pclose returns a wait status, not the exit code, which has to be taken out of it. It is called
  // after the output is read to its end, so the packer is not cut off while writing.
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The numbers of the generated array, in order.
std::vector<uint8_t> ArrayOf(const fs::path& source) {
  std::ifstream f(source);
  std::stringstream text;
  text << f.rdbuf();
  const std::string s = text.str();
  std::vector<uint8_t> bytes;
  // The search for the brace starts at the array's name, so braces earlier in the source do not
  // count.
  std::size_t at = s.find('{', s.find("kImage[")) + 1;
  const std::size_t end = s.find('}', at);
  while (at < end) {
    // A number is taken when a comma follows it before the closing brace: "{7, 8, 9,}" gives 7, 8
    // and 9. stoi skips the spaces and line breaks before a number.
    const std::size_t comma = s.find(',', at);
    if (comma == std::string::npos || comma > end) break;
    bytes.push_back(static_cast<uint8_t>(std::stoi(s.substr(at, comma - at))));
    at = comma + 1;
  }
  return bytes;
}

TEST(AssetPackerTest, PacksTheCommittedPicturesIntoTheBuiltInBlock) {
  const ScratchDir scratch("packer_good");
  const fs::path out = scratch.path() / "block.cpp";
  const PackerRun run = RunPacker(kPictures, out);
  ASSERT_EQ(run.status, 0) << run.output;
  // Success is silent: a warning would fail the test even with exit code 0.
  EXPECT_EQ(run.output, "");
  const auto block = AssetBlockImage();
  EXPECT_EQ(ArrayOf(out), std::vector<uint8_t>(block.begin(), block.end()));
  // The packer must leave no temporary file beside its output.
  EXPECT_FALSE(fs::exists(out.string() + ".tmp"));
}

// One way to spoil one picture. The other three stay good, so the packer's complaint can come only
// from this fault.
struct Fault {
  const char* name;
  const char* role;  // the picture that is spoilt
  std::function<void(IndexedPicture&)> spoil;
  const char* message;  // part of what the packer must say
};

void Set(IndexedPicture& p, int x, int y, uint8_t index) {
  // Rows follow one another without padding: (10, 20) in the logo, 47 wide, is pixel 20 * 47 + 10
  // = 950.
  p.pixels[y * p.width + x] = index;
}

// Takes 6-bit components and widens them, so the entry is still a valid 6-bit colour and the
// packer has to object to its value.
void SetEntry(IndexedPicture& p, int index, uint8_t r6, uint8_t g6, uint8_t b6) {
  p.palette[index] = {WidenComponent(r6), WidenComponent(g6), WidenComponent(b6)};
}

// An index other than 0 that the picture uses.
uint8_t FirstColour(const IndexedPicture& p) {
  // 0 comes back only if the whole picture is index 0.
  for (uint8_t v : p.pixels)
    if (v != 0) return v;
  return 0;
}

// The first index of the greets palette's free entries that the picture does not use.
uint8_t UnusedGreetsIndex(const IndexedPicture& p) {
  // Looks at 242 indices, 8 to 249. With the 153 the picture must use, at least 89 of them are
  // free, so the 0 below is not reached for a good picture.
  for (int i = 8; i < 250; ++i) {
    bool used = false;
    for (uint8_t v : p.pixels) used |= v == i;
    if (!used) return static_cast<uint8_t>(i);
  }
  return 0;
}

// Several faults lie just past a limit: index 15 after the grey steps 0..14, brightness 57 over
// 56, and byte 130 * 201 - 577 = 25,553, the first of the greets picture's last 577. The messages
// give the place and the values, so a changed coordinate here needs its text changed too.
const Fault kFaults[] = {
    {"LogoStrayIndex", "logo", [](IndexedPicture& p) { Set(p, 10, 20, 3); },
     "pixel (10, 20) is index 3, but the logo holds only index 1 (ground) and index 2"},
    {"LogoLetteringInBlankRows", "logo", [](IndexedPicture& p) { Set(p, 5, 47, 2); },
     "pixel (5, 47) is index 2, but rows 45 to 49 of the logo are all index 1"},
    {"LogoWithoutLettering", "logo",
     [](IndexedPicture& p) { std::fill(p.pixels.begin(), p.pixels.end(), 1); },
     "the logo has no lettering"},
    {"LogoOwnPalette", "logo", [](IndexedPicture& p) { SetEntry(p, 100, 1, 2, 3); },
     "the logo's colour table must be the warp palette"},
    {"LogoWrongSize", "logo",
     [](IndexedPicture& p) {
       // Width and pixels shrink together, to 46 * 50 = 2,300, so the picture can still be encoded
       // and only its size is wrong.
       p.width = 46;
       p.pixels.resize(46 * 50);
     },
     "the logo picture is 46 x 50, it must be 47 x 50"},
    {"TitleWhiteInPicture", "title", [](IndexedPicture& p) { Set(p, 0, 0, 15); },
     "pixel (0, 0) is index 15, but the title picture uses only the grey steps 0..14"},
    {"TitleLastRowNotBlack", "title", [](IndexedPicture& p) { Set(p, 159, 100, 1); },
     "pixel (159, 100) is index 1, but row 100 of the title picture is all index 0"},
    {"TitlePaletteChanged", "title", [](IndexedPicture& p) { SetEntry(p, 3, 13, 12, 12); },
     "title palette entry 3 is (13, 12, 12), it must be (12, 12, 12)"},
    {"PaletteNotSixBit", "title",
     [](IndexedPicture& p) {
       // Written directly, because SetEntry widens its values and could not make a colour that is
       // not 6-bit.
       p.palette[20] = {1, 1, 1};
     },
     "colour table entry 20 (1, 1, 1) is not a 6-bit colour"},
    {"PaletteTooShort", "title", [](IndexedPicture& p) { p.palette.resize(255); },
     "its colour table has 255 entries, the palette needs all 256"},
    {"WarpUsesZero", "warp", [](IndexedPicture& p) { Set(p, 0, 0, 0); },
     "the warp pattern uses only its 33 indices (stray: 0)"},
    {"WarpLosesAnIndex", "warp",
     [](IndexedPicture& p) {
       // Both values are uint8_t because std::replace takes the old and the new value as one type.
       std::replace(p.pixels.begin(), p.pixels.end(), uint8_t{176}, uint8_t{161});
     },
     "the warp pattern never uses index 176"},
    {"WarpFixedEntryChanged", "warp", [](IndexedPicture& p) { SetEntry(p, 9, 21, 21, 62); },
     "warp palette entry 9 is (21, 21, 62), it must be (21, 21, 63)"},
    {"GreetsTailNotBlack", "greets",
     [](IndexedPicture& p) { p.pixels[130 * 201 - 577] = FirstColour(p); },
     "but the last 577 bytes of the greets picture are 0"},
    {"GreetsExtraIndex", "greets", [](IndexedPicture& p) { Set(p, 0, 0, UnusedGreetsIndex(p)); },
     "the greets picture uses 154 different indices, it must use 153"},
    {"GreetsUsesCubeColour", "greets", [](IndexedPicture& p) { Set(p, 3, 4, 255); },
     "pixel (3, 4) is index 255, but index 255 (the cube's colour) never occurs"},
    {"GreetsTooBright", "greets", [](IndexedPicture& p) { SetEntry(p, 200, 57, 0, 0); },
     "greets palette entry 200 (57, 0, 0) is brighter than 56"},
    {"GreetsDividerColourChanged", "greets",
     [](IndexedPicture& p) { SetEntry(p, 250, 51, 40, 27); },
     "greets palette entry 250 is (51, 40, 27), it must be (51, 40, 26)"},
};

class AssetPackerFaultTest : public ::testing::TestWithParam<Fault> {};

// Encodes all four pictures anew into the scratch directory, one of them spoilt, and runs the
// packer on them. The message must name the spoilt file by its path and state the fault.
TEST_P(AssetPackerFaultTest, RejectsThePictureNamingTheFaultAndWritesNothing) {
  const Fault& fault = GetParam();
  const ScratchDir scratch(std::string("packer_") + fault.name);
  const fs::path& dir = scratch.path();
  for (const char* role : kRoles) {
    const std::string file = std::string(role) + ".png";
    IndexedPicture picture = ReadIndexedPng(kPictures / file);
    // Compared as strings, since == on two char pointers would compare addresses.
    if (std::string(role) == fault.role) fault.spoil(picture);
    const auto bytes = EncodeIndexedPng(picture);
    // The stream is a temporary, so the file is complete and closed before the packer runs.
    std::ofstream(dir / file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  const fs::path out = dir / "block.cpp";
  const PackerRun run = RunPacker(dir, out);
  // Exit code 1 stands for a picture that was refused; wrong usage gives 2.
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find((dir / (std::string(fault.role) + ".png")).string() + ": "),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(fault.message), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("the asset block was not written"), std::string::npos) << run.output;
  // Neither the output nor its temporary file may exist, so a later build step cannot pick up a
  // partial block.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(out.string() + ".tmp"));
}

// The fault names end the test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Faults, AssetPackerFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(AssetPackerTest, RejectsAFileThatIsNotAPicture) {
  const ScratchDir scratch("packer_not_png");
  const fs::path& dir = scratch.path();
  for (const char* role : kRoles)
    fs::copy_file(kPictures / (std::string(role) + ".png"), dir / (std::string(role) + ".png"));
  // Replaces one good copy with text. The other three pictures stay good, so only this file can
  // cause the failure.
  std::ofstream(dir / "greets.png", std::ios::trunc) << "not a picture";
  const PackerRun run = RunPacker(dir, dir / "block.cpp");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("cannot be read as the greets picture"), std::string::npos)
      << run.output;
}

TEST(AssetPackerTest, ExplainsItsUsage) {
  // Only one of the options is given, so the packer must stop at its command line.
  const std::string command = std::string("'") + TATITATI_ASSET_PACKER_PATH + "' --title x 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  // Ends the test here if there is no pipe, as fgets and pclose need a valid one.
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(output.find("usage: tatitati_asset_packer"), std::string::npos) << output;
}

}  // namespace
}  // namespace tatitati
