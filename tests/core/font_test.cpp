#include "machine/font.h"

#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

namespace tatitati {
namespace {

bool Pixel(const Glyph& g, int x, int y) {
  return (g[y] >> (7 - x)) & 1;
}

int Count(const Glyph& g) {
  int n = 0;
  for (uint8_t row : g) n += static_cast<int>(std::bitset<8>(row).count());
  return n;
}

// Capitals, digits and the punctuation of the intro's texts, plus the Finnish letters.
std::vector<uint8_t> IntroCharacters() {
  std::vector<uint8_t> chars;
  for (int c = 'A'; c <= 'Z'; ++c) chars.push_back(static_cast<uint8_t>(c));
  for (int c = '0'; c <= '9'; ++c) chars.push_back(static_cast<uint8_t>(c));
  for (char c : std::string("'.,:!-")) chars.push_back(static_cast<uint8_t>(c));
  for (uint8_t c : {0x8E, 0x99, 0x8F, 0x84, 0x94, 0x86}) chars.push_back(c);
  return chars;
}

TEST(FontTest, OnlyTheBlankCharactersAreEmpty) {
  for (int c = 0; c < 256; ++c) {
    bool blank = c == 0x00 || c == 0x20 || c == 0xFF;
    EXPECT_EQ(Count(FontGlyph(static_cast<uint8_t>(c))) == 0, blank) << "character " << c;
  }
}

TEST(FontTest, BlocksFillTheirPartOfTheCell) {
  struct Case {
    uint8_t c;
    Glyph rows;
  };
  const Case cases[] = {
      {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0xDC, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0xDD, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
      {0xDE, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
      {0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& k : cases) EXPECT_EQ(FontGlyph(k.c), k.rows) << "character " << int{k.c};
}

// The shades tile without seams: the light one is isolated dots, two in every row, the medium
// one a checkerboard and the dark one the light one inverted. Neighbours wrap around the cell
// because the next cell continues the pattern.
TEST(FontTest, ShadesAreDithersThatTile) {
  const Glyph& light = FontGlyph(0xB0);
  const Glyph& medium = FontGlyph(0xB1);
  const Glyph& dark = FontGlyph(0xB2);
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(std::bitset<8>(light[y]).count(), 2u) << "row " << y;
    EXPECT_EQ(dark[y], static_cast<uint8_t>(~light[y])) << "row " << y;
    for (int x = 0; x < 8; ++x) {
      EXPECT_NE(Pixel(medium, x, y), Pixel(medium, (x + 1) % 8, y)) << x << "," << y;
      EXPECT_NE(Pixel(medium, x, y), Pixel(medium, x, (y + 1) % 8)) << x << "," << y;
      if (!Pixel(light, x, y)) continue;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dx != 0 || dy != 0) {
            EXPECT_FALSE(Pixel(light, (x + dx + 8) % 8, (y + dy + 8) % 8)) << x << "," << y;
          }
    }
  }
}

// Each box-drawing character by the line it sends to the top, bottom, left and right edge:
// '-' none, '1' single, '2' double.
TEST(FontTest, BoxDrawingLinesReachTheCellEdges) {
  struct Case {
    uint8_t c;
    const char* arms;  // top, bottom, left, right
  };
  const Case cases[] = {
      {0xB3, "11--"}, {0xB4, "111-"}, {0xB5, "112-"}, {0xB6, "221-"}, {0xB7, "-21-"},
      {0xB8, "-12-"}, {0xB9, "222-"}, {0xBA, "22--"}, {0xBB, "-22-"}, {0xBC, "2-2-"},
      {0xBD, "2-1-"}, {0xBE, "1-2-"}, {0xBF, "-11-"}, {0xC0, "1--1"}, {0xC1, "1-11"},
      {0xC2, "-111"}, {0xC3, "11-1"}, {0xC4, "--11"}, {0xC5, "1111"}, {0xC6, "11-2"},
      {0xC7, "22-1"}, {0xC8, "2--2"}, {0xC9, "-2-2"}, {0xCA, "2-22"}, {0xCB, "-222"},
      {0xCC, "22-2"}, {0xCD, "--22"}, {0xCE, "2222"}, {0xCF, "1-22"}, {0xD0, "2-11"},
      {0xD1, "-122"}, {0xD2, "-211"}, {0xD3, "2--1"}, {0xD4, "1--2"}, {0xD5, "-1-2"},
      {0xD6, "-2-1"}, {0xD7, "2211"}, {0xD8, "1122"}, {0xD9, "1-1-"}, {0xDA, "-1-1"},
  };
  // The pixels a line leaves on an edge: a single line is columns 3-4 or row 3, a double line
  // columns 2 and 5 or rows 2 and 4, so that neighbouring cells join.
  auto vertical = [](char arm) -> uint8_t { return arm == '1' ? 0x18 : arm == '2' ? 0x24 : 0; };
  auto horizontal = [](char arm) -> uint8_t { return arm == '1' ? 0x10 : arm == '2' ? 0x28 : 0; };
  for (const Case& k : cases) {
    const Glyph& g = FontGlyph(k.c);
    uint8_t left = 0, right = 0;
    for (int y = 0; y < 8; ++y) {
      left = static_cast<uint8_t>(left | Pixel(g, 0, y) << (7 - y));
      right = static_cast<uint8_t>(right | Pixel(g, 7, y) << (7 - y));
    }
    SCOPED_TRACE(testing::Message() << "character " << int{k.c} << " arms " << k.arms);
    EXPECT_EQ(g[0], vertical(k.arms[0]));
    EXPECT_EQ(g[7], vertical(k.arms[1]));
    EXPECT_EQ(left, horizontal(k.arms[2]));
    EXPECT_EQ(right, horizontal(k.arms[3]));
  }
}

// The intro's letters stand seven rows tall from the top row and leave the right column and the
// bottom row blank, so that neighbouring cells never touch; Ä and Ö are as tall as A and O.
TEST(FontTest, CapitalsAndDigitsFillTheCellLeavingAGap) {
  for (int c = 0; c < 36; ++c) {
    uint8_t ch = static_cast<uint8_t>(c < 26 ? 'A' + c : '0' + c - 26);
    const Glyph& g = FontGlyph(ch);
    EXPECT_NE(g[0], 0) << ch;
    EXPECT_NE(g[6], 0) << ch;
    EXPECT_EQ(g[7], 0) << ch;
  }
  for (uint8_t ch : IntroCharacters()) {
    const Glyph& g = FontGlyph(ch);
    for (int y = 0; y < 8; ++y) EXPECT_FALSE(Pixel(g, 7, y)) << int{ch} << " row " << y;
    EXPECT_EQ(g[7], 0) << int{ch};
  }
  for (uint8_t ch : {0x8E, 0x8F, 0x99}) {
    EXPECT_NE(FontGlyph(ch)[0], 0) << int{ch};
    EXPECT_NE(FontGlyph(ch)[6], 0) << int{ch};
  }
}

TEST(FontTest, PrintableCharactersAreDistinct) {
  std::vector<uint8_t> chars;
  for (int c = 0x21; c <= 0x7E; ++c) chars.push_back(static_cast<uint8_t>(c));
  for (uint8_t c : {0x8E, 0x99, 0x8F, 0x84, 0x94, 0x86}) chars.push_back(c);
  for (size_t i = 0; i < chars.size(); ++i)
    for (size_t j = i + 1; j < chars.size(); ++j)
      EXPECT_NE(FontGlyph(chars[i]), FontGlyph(chars[j]))
          << "characters " << int{chars[i]} << " and " << int{chars[j]};
}

}  // namespace
}  // namespace tatitati
