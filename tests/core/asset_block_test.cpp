/*
 * Checks the asset block, the constant bytes that hold the intro's pictures, palettes and cube
 * corners, against facts written out here by hand. The layout test establishes that the items lie
 * end to end at their declared offsets. The content tests then cut items out of AssetBlockImage
 * with Item and Entry, giving sizes as literals that must match the layout table. The last test
 * compares the same block with a machine's memory.
 */
#include "intro/asset_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <span>

#include "test_support.h"

namespace tatitati {
namespace {

// A view into the block, not a copy. Only the offset is used, so the address must lie in the
// AssetBlock segment, and subspan does not check that offset plus bytes stays within the block.
std::span<const uint8_t> Item(FarAddress at, std::size_t bytes) {
  return AssetBlockImage().subspan(at.offset, bytes);
}

// Colour number index, 0 to 255, as its three consecutive bytes. Entry 255 is bytes 765 to 767,
// the last of the 768.
std::array<uint8_t, 3> Entry(FarAddress palette, int index) {
  const auto p = Item(palette, 768);
  return {p[3 * index], p[3 * index + 1], p[3 * index + 2]};
}

using Rgb = std::array<uint8_t, 3>;

struct Layout {
  const char* name;
  uint16_t offset;
  std::size_t bytes;
};

// Every item of the block, the two runs that nothing reads included, in the block's order.
constexpr Layout kLayout[] = {
    {"leading zeros", 0, 2},
    {"TitlePicture", TitlePicture.offset, 160 * 101},
    {"TitlePalette", TitlePalette.offset, 768},
    {"CubeVertexTable", CubeVertexTable.offset, 48},
    {"WarpPicture", WarpPicture.offset, 160 * 101},
    {"WarpPalette", WarpPalette.offset, 768},
    {"LogoPicture", LogoPicture.offset, 47 * 50},
    {"gap", 36256, 8},
    {"GreetsPicture", GreetsPicture.offset, 130 * 201},
    {"GreetsPalette", GreetsPalette.offset, 768},
};

TEST(AssetBlockTest, ItemsFollowOneAnotherAtEvenOffsetsAndFillTheBlock) {
  std::size_t at = 0;
  for (const auto& item : kLayout) {
    // The running sum of the sizes so far must be the next offset, so a gap and an overlap both
    // fail. For example 2 + 160 * 101 = 16162 is where TitlePalette must start.
    EXPECT_EQ(item.offset, at) << item.name;
    EXPECT_EQ(item.offset % 2, 0) << item.name;
    at += item.bytes;
  }
  EXPECT_EQ(at, 63162u);
  EXPECT_EQ(kAssetBlockBytes, 63162u);
  // Item ignores the segment, so its results are right only while this holds.
  for (FarAddress a : {TitlePicture, TitlePalette, CubeVertexTable, WarpPicture, WarpPalette,
                       LogoPicture, GreetsPicture, GreetsPalette})
    EXPECT_EQ(a.segment, AssetBlock);
}

// These bytes belong to no picture, palette or table, so no other test here would notice a change
// in them.
TEST(AssetBlockTest, RunsThatNothingReadsHoldTheirFixedBytes) {
  const auto block = AssetBlockImage();
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[1], 0);
  const uint8_t gap[8] = {0, 0, 42, 0, 42, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[36256 + i], gap[i]) << "gap byte " << i;
}

// The VGA palette registers take six bits per component, so 63 is full brightness.
TEST(AssetBlockTest, EveryPaletteByteIsAtMost63) {
  for (FarAddress palette : {TitlePalette, WarpPalette, GreetsPalette}) {
    const auto p = Item(palette, 768);
    for (std::size_t i = 0; i < p.size(); ++i)
      ASSERT_LE(p[i], 63) << "palette at " << palette.offset << ", byte " << i;
  }
}

TEST(AssetBlockTest, TitlePaletteIsTheGreyScaleWithWhiteAtTheTop) {
  for (int i = 0; i < 256; ++i) {
    // 17 * i spreads 0 to 15 over 0 to 255, and the integer division by 4 brings that to six bits:
    // 4 gives 68 / 4 = 17, and 15 gives 255 / 4 = 63. Entries 16 to 254 are black.
    const uint8_t grey = i < 16 ? static_cast<uint8_t>(17 * i / 4) : i == 255 ? 63 : 0;
    EXPECT_EQ(Entry(TitlePalette, i), (Rgb{grey, grey, grey})) << "entry " << i;
  }
  EXPECT_EQ(Entry(TitlePalette, 15), (Rgb{63, 63, 63}));
  EXPECT_EQ(Entry(TitlePalette, 4), (Rgb{17, 17, 17}));
}

TEST(AssetBlockTest, TitlePictureIsDrawnInGreyStepsAboveABlackLastRow) {
  const auto px = Item(TitlePicture, 160 * 101);
  std::set<int> used;
  // Covers rows 0 to 99 only. With no index above 14, fifteen different values mean that each of 0
  // to 14 occurs and that white, entry 15, does not.
  for (std::size_t i = 0; i < 160 * 100; ++i) {
    ASSERT_LE(px[i], 14) << "pixel " << i % 160 << ", " << i / 160;
    used.insert(px[i]);
  }
  EXPECT_EQ(used.size(), 15u) << "a dithered photograph uses every grey step";
  for (std::size_t x = 0; x < 160; ++x) EXPECT_EQ(px[100 * 160 + x], 0) << "row 100, column " << x;
}

TEST(AssetBlockTest, CubeVertexTableHoldsTheEightCornersInOrder) {
  // The first four corners go round the face at -10 on the third axis, and corner i + 4 is corner
  // i moved to +10.
  const int16_t corners[8][3] = {{-10, -10, -10}, {10, -10, -10}, {10, 10, -10}, {-10, 10, -10},
                                 {-10, -10, 10},  {10, -10, 10},  {10, 10, 10},  {-10, 10, 10}};
  const auto t = Item(CubeVertexTable, 48);
  for (int i = 0; i < 8; ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      // Coordinates are signed 16-bit values, low byte first: F6 FF joins to FFF6, which the cast
      // turns into -10. Eight corners of three such values make the 48 bytes.
      const auto v = static_cast<int16_t>(t[6 * i + 2 * axis] | t[6 * i + 2 * axis + 1] << 8);
      EXPECT_TRUE(v == -10 || v == 10);
      EXPECT_EQ(v, corners[i][axis]) << "corner " << i << ", axis " << axis;
    }
  }
}

TEST(AssetBlockTest, WarpPictureUsesExactlyItsThirtyThreeIndicesAndNeverZero) {
  const std::set<int> expected = {1,   15,  16,  17,  18,  19,  20,  48,  49,  50,  51,
                                  56,  64,  65,  66,  67,  160, 161, 176, 192, 193, 194,
                                  195, 196, 197, 198, 199, 200, 202, 203, 204, 205, 255};
  const auto px = Item(WarpPicture, 160 * 101);
  const std::set<int> used(px.begin(), px.end());
  // Compared as whole sets, so an index that has gone missing fails just like a new one.
  EXPECT_EQ(used, expected);
  EXPECT_EQ(used.count(0), 0u);
}

TEST(AssetBlockTest, WarpPictureIsSymmetricSoItsTwoCopiesMeetWithoutASeam) {
  const auto px = Item(WarpPicture, 160 * 101);
  // Column x is held against 159 - x, so the left 80 columns cover the whole row. Columns 0 and
  // 159 are equal, and those are the ones that touch when two copies stand side by side.
  for (int y = 0; y < 101; ++y)
    for (int x = 0; x < 80; ++x)
      ASSERT_EQ(px[y * 160 + x], px[y * 160 + 159 - x]) << "row " << y << ", column " << x;
}

TEST(AssetBlockTest, WarpPaletteHoldsItsFixedEntries) {
  // Only these sixteen entries and the last one are pinned. For entries 16 to 254 this file checks
  // just the limit of 63.
  const Rgb fixed[16] = {{0, 0, 0},    {63, 41, 28}, {39, 39, 0},  {63, 31, 63},
                         {63, 61, 16}, {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                         {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                         {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Entry(WarpPalette, i), fixed[i]) << "entry " << i;
  EXPECT_EQ(Entry(WarpPalette, 255), (Rgb{63, 63, 63}));
}

TEST(AssetBlockTest, LogoIsLetteringInIndexTwoOnIndexOneWithBlankLastRows) {
  const auto px = Item(LogoPicture, 47 * 50);
  const std::set<int> used(px.begin(), px.end());
  EXPECT_EQ(used, (std::set<int>{1, 2}));
  // 45 * 47 is the first byte of row 45, so the last five of the 50 rows are pure background.
  for (std::size_t i = 45 * 47; i < px.size(); ++i)
    EXPECT_EQ(px[i], 1) << "row " << i / 47 << ", column " << i % 47;
}

TEST(AssetBlockTest, GreetsPictureUses153IndicesBelow255AndEndsIn577Zeros) {
  const auto px = Item(GreetsPicture, 130 * 201);
  const std::set<int> used(px.begin(), px.end());
  EXPECT_EQ(used.size(), 153u);
  EXPECT_EQ(used.count(255), 0u);
  // 577 is four full rows of 130 and 57 bytes more, so the zeros begin at row 196, column 73.
  for (std::size_t i = px.size() - 577; i < px.size(); ++i) ASSERT_EQ(px[i], 0) << "byte " << i;
}

TEST(AssetBlockTest, GreetsPaletteHoldsItsFixedEntriesAndNothingBrighterThan56) {
  EXPECT_EQ(Entry(GreetsPalette, 0), (Rgb{0, 0, 0}));
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(Entry(GreetsPalette, i), (Rgb{54, 47, 36})) << i;
  EXPECT_EQ(Entry(GreetsPalette, 250), (Rgb{51, 40, 26}));
  EXPECT_EQ(Entry(GreetsPalette, 255), (Rgb{54, 51, 45}));
  const auto p = Item(GreetsPalette, 768);
  // Tighter than the general limit of 63, and it covers the entries not listed above too.
  for (std::size_t i = 0; i < p.size(); ++i) ASSERT_LE(p[i], 56) << "byte " << i;
}

TEST(AssetBlockTest, TheMachineHoldsTheBlockAtTheStartOfItsAssetSegment) {
  const auto machine = testing::MakeMachine();
  const uint8_t* segment = machine->Memory(AssetBlock);
  const auto block = AssetBlockImage();
  for (std::size_t i = 0; i < block.size(); ++i) ASSERT_EQ(segment[i], block[i]) << "byte " << i;
  // The rest of the segment must be zero: of 65536 bytes the block fills 63162, which leaves 2374.
  for (std::size_t i = block.size(); i < kSegmentBytes; ++i)
    ASSERT_EQ(segment[i], 0) << "byte " << i;
}

}  // namespace
}  // namespace tatitati
