/*
 * Runs ExportAssets on scratch directories and compares what it writes with the asset block in
 * memory. Pictures and palette swatches are read back as indexed PNGs, their colour tables
 * narrowed to the block's 6-bit form, and set against spans of the block; assets.bin is compared
 * with the block whole. The failing paths are checked by what is on disk before and after: files
 * that exist when force is not given, and obstacles set up from a table that a parameterised test
 * walks.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asset_test_support.h"
#include "host/export/export_assets.h"
#include "intro/asset_block.h"
#include "png/png.h"
#include "run/colour.h"

namespace tatitati {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// A file that cannot be opened gives an empty vector, so the result alone does not tell a missing
// file from an empty one. Binary mode keeps the bytes as they are on disk.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The bare names directly in `dir`, without descending. A set, because directory_iterator gives
// its entries in no particular order.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::set<std::string> AllExported() {
  return {std::begin(kExportedAssetFiles), std::end(kExportedAssetFiles)};
}

// Copies `count` bytes out of the block so that they compare with a decoded PNG's vectors. Nothing
// but the offset of `at` is used: the address must belong to the asset block, and offset + count
// must stay within it.
std::vector<uint8_t> BlockBytes(FarAddress at, std::size_t count) {
  const auto b = AssetBlockImage().subspan(at.offset, count);
  return {b.begin(), b.end()};
}

// The picture's colour table turned back into the block's 6-bit bytes.
std::vector<uint8_t> Narrowed(const IndexedPicture& p) {
  std::vector<uint8_t> bytes;
  for (const auto& entry : p.palette) {
    for (uint8_t c : entry) {
      // Narrowing loses bits, so a component that is no exact widening of a 6-bit value could
      // still narrow to the right byte. Widening it again must give back the same value.
      EXPECT_EQ(WidenComponent(NarrowComponent(c)), c) << "component " << int{c};
      bytes.push_back(NarrowComponent(c));
    }
  }
  return bytes;
}

// A picture's file and where its contents lie in the block: width * height bytes at `pixels`, one
// to a pixel, and 768 bytes at `palette`.
struct ExportedPicture {
  const char* file;
  FarAddress pixels;
  int width, height;
  FarAddress palette;
};

// The logo shares the warp's palette, so four pictures need three swatches; with assets.bin that
// makes the 8 files of the export's message.
const ExportedPicture kPictures[] = {
    {"title.png", TitlePicture, 160, 101, TitlePalette},
    {"warp.png", WarpPicture, 160, 101, WarpPalette},
    {"logo.png", LogoPicture, 47, 50, WarpPalette},
    {"greets.png", GreetsPicture, 130, 201, GreetsPalette},
};

TEST(AssetExportTest, WritesEveryFileIntoANewDirectoryAndTheyDecodeToTheBlock) {
  const ScratchDir scratch("export_round_trip");
  // Not there yet, though its parent is: the export has to make this last folder itself.
  const fs::path dir = scratch.path() / "out";
  testing::SaidLines err;
  // std::ref keeps the lines in this `err`; a copy of the callable would collect them in its own
  // string.
  ASSERT_EQ(ExportAssets(dir, false, std::ref(err)), 0) << err.str();
  // The one line every output ends with, with the size of the files together.
  EXPECT_EQ(err.str(), "tatitati: wrote 8 files to " + dir.string() + " (89.9 KB)\n");
  EXPECT_EQ(Listing(dir), AllExported()) << "no temporary file is left";

  for (const auto& p : kPictures) {
    SCOPED_TRACE(p.file);
    const IndexedPicture png = ReadIndexedPng(dir / p.file);
    EXPECT_EQ(png.width, p.width);
    EXPECT_EQ(png.height, p.height);
    EXPECT_EQ(png.pixels, BlockBytes(p.pixels, static_cast<std::size_t>(p.width) * p.height));
    EXPECT_EQ(Narrowed(png), BlockBytes(p.palette, 768));
  }

  const std::pair<const char*, FarAddress> swatches[] = {{"title-palette.png", TitlePalette},
                                                         {"warp-palette.png", WarpPalette},
                                                         {"greets-palette.png", GreetsPalette}};
  for (const auto& [file, palette] : swatches) {
    SCOPED_TRACE(file);
    const IndexedPicture png = ReadIndexedPng(dir / file);
    // ASSERT, not EXPECT: the loop below indexes 256 x 256 pixels and would read past a smaller
    // picture.
    ASSERT_EQ(png.width, 256);
    ASSERT_EQ(png.height, 256);
    EXPECT_EQ(Narrowed(png), BlockBytes(palette, 768));
    // A swatch is 16 x 16 squares of 16 x 16 pixels, numbered row by row: at x = 35, y = 20 the
    // square is 1 * 16 + 2, colour 18.
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        ASSERT_EQ(png.pixels[y * 256 + x], (y / 16) * 16 + x / 16) << x << ", " << y;
  }

  const auto block = AssetBlockImage();
  EXPECT_EQ(ReadAll(dir / "assets.bin"), std::vector<uint8_t>(block.begin(), block.end()));
}

// The two directories differ, so a file that took in its own path would differ too.
TEST(AssetExportTest, GivesTheSameBytesEveryTime) {
  const ScratchDir scratch("export_same");
  const fs::path a = scratch.path() / "a", b = scratch.path() / "b";
  testing::SaidLines err;
  ASSERT_EQ(ExportAssets(a, false, std::ref(err)), 0) << err.str();
  ASSERT_EQ(ExportAssets(b, false, std::ref(err)), 0) << err.str();
  for (const char* file : kExportedAssetFiles)
    EXPECT_EQ(ReadAll(a / file), ReadAll(b / file)) << file;
}

// One file in the way refuses the whole export: the other seven must not appear beside it.
TEST(AssetExportTest, KeepsExistingFilesAndWritesNothingWithoutForce) {
  const ScratchDir scratch("export_keep");
  const fs::path& dir = scratch.path();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // export looks.
  std::ofstream(dir / "warp.png") << "mine";
  testing::SaidLines err;
  EXPECT_EQ(ExportAssets(dir, false, std::ref(err)), 1);
  EXPECT_NE(err.str().find((dir / "warp.png").string() + " already exists"), std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("--force"), std::string::npos) << err.str();
  EXPECT_EQ(Listing(dir), std::set<std::string>{"warp.png"});
  const auto kept = ReadAll(dir / "warp.png");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "mine");
}

TEST(AssetExportTest, OverwritesExistingFilesWithForce) {
  const ScratchDir scratch("export_force");
  const fs::path& dir = scratch.path();
  std::ofstream(dir / "warp.png") << "mine";
  std::ofstream(dir / "notes.txt") << "unrelated";
  testing::SaidLines err;
  ASSERT_EQ(ExportAssets(dir, true, std::ref(err)), 0) << err.str();
  auto expected = AllExported();
  // Force replaces the export's own files and leaves a stranger in the folder alone.
  expected.insert("notes.txt");
  EXPECT_EQ(Listing(dir), expected);
  EXPECT_EQ(ReadIndexedPng(dir / "warp.png").pixels, BlockBytes(WarpPicture, 160 * 101));
}

// `name` becomes part of both the test's name and the scratch directory's, so it must be unique
// and hold letters, digits or underscores.
struct Unwritable {
  const char* name;
  // Makes the obstacle under `root` and returns the directory to export into.
  fs::path (*prepare)(const fs::path& root);
  // Where this is true, the failure shows that force does not get past the obstacle.
  bool force;
  const char* message;
};

const Unwritable kUnwritable[] = {
    {"ParentIsAFile",
     [](const fs::path& root) {
       std::ofstream(root / "file") << "x";
       return root / "file" / "out";
     },
     false, "cannot create the directory"},
    // Only the folder itself is made, as a recording's file is: not the folders above it.
    {"ParentIsMissing", [](const fs::path& root) { return root / "missing" / "out"; }, false,
     "cannot create the directory"},
    {"DirectoryIsAFile",
     [](const fs::path& root) {
       std::ofstream(root / "out") << "x";
       return root / "out";
     },
     true, "cannot create the directory"},
    {"TargetIsADirectory",
     [](const fs::path& root) {
       fs::create_directories(root / "out" / "assets.bin");
       return root / "out";
     },
     true, "assets.bin is not a regular file"},
};

class AssetExportUnwritableTest : public ::testing::TestWithParam<Unwritable> {};

TEST_P(AssetExportUnwritableTest, FailsWithAMessageAndLeavesNothingBehind) {
  const Unwritable& u = GetParam();
  const ScratchDir scratch(std::string("export_") + u.name);
  const fs::path& root = scratch.path();
  const fs::path dir = u.prepare(root);
  // Taken after prepare, so the obstacle counts as already there; a folder or partial file that
  // the export left would show up as a difference.
  std::set<fs::path> before;
  for (const auto& e : fs::recursive_directory_iterator(root)) before.insert(e.path());

  testing::SaidLines err;
  EXPECT_EQ(ExportAssets(dir, u.force, std::ref(err)), 1);
  EXPECT_NE(err.str().find(u.message), std::string::npos) << err.str();
  // rfind from position 0 can match at the very start alone, which makes this a test of the
  // prefix.
  EXPECT_EQ(err.str().rfind("tatitati: --export-assets: ", 0), 0u) << err.str();
  std::set<fs::path> after;
  for (const auto& e : fs::recursive_directory_iterator(root)) after.insert(e.path());
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Cases, AssetExportUnwritableTest, ::testing::ValuesIn(kUnwritable),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tatitati
