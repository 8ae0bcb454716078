/*
 * Puts one line of the trace into words for a reader. CallInWords reads the line's op, picks a
 * branch by it, and has Field fetch each value that branch needs from the same line. Place and
 * SegmentName then put addresses and segments into words, and Cat joins the pieces. Nothing is
 * kept between calls, so lines can be put into words in any order.
 */
#include "run/call_words.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "intro/asset_block.h"
#include "machine/display.h"
#include "run/cat.h"

namespace tatitati {
namespace {

// The value of "key" in a trace line: a string's text without its quotes, or a number's digits.
std::string Field(std::string_view line, std::string_view key) {
  // The quotes and the colon belong to the search, so a short key can't match the start of a
  // longer one: "r": is not found in "row":.
  const std::string quoted = Cat("\"", key, "\":");
  const auto at = line.find(quoted);
  if (at == std::string_view::npos) return "";
  std::string_view rest = line.substr(at + quoted.size());
  if (!rest.empty() && rest[0] == '"') {
    rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find('"')));
  }
  return std::string(rest.substr(0, rest.find_first_of(",}")));
}

// Text that doesn't start with a number gives 0, because from_chars then leaves the value as it
// was.
long Number(const std::string& text) {
  long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

struct NamedAsset {
  uint32_t offset;
  const char* name;
  int row_bytes;  // a picture's width; 0: a palette or a table
};

// Must stay in ascending order of offset: Place takes the last entry that starts at or before an
// address.
constexpr NamedAsset kAssets[] = {
    {TitlePicture.offset, "the title picture", 160},
    {TitlePalette.offset, "the title palette", 0},
    {CubeVertexTable.offset, "the cube's vertex table", 0},
    {WarpPicture.offset, "the warp picture", 160},
    {WarpPalette.offset, "the warp palette", 0},
    {LogoPicture.offset, "the logo picture", 47},
    {GreetsPicture.offset, "the greets picture", 130},
    {GreetsPalette.offset, "the greets palette", 0},
};

// "asset:44064", "video:19380", "warp:100" in words.
std::string Place(const std::string& address) {
  // An address without a colon has no offset to work out and goes back as it came.
  const auto colon = address.find(':');
  if (colon == std::string::npos) return address;
  const std::string segment = address.substr(0, colon);
  const long offset = Number(address.substr(colon + 1));
  auto column_of = [](long column) { return column ? Cat(", column ", column) : std::string(); };
  // Offsets count along the rows: video:19380 is 60 * 320 + 180, so "screen row 60, column 180".
  // Column 0 is left unsaid.
  if (segment == "video")
    return Cat("screen row ", offset / kScreenWidth, column_of(offset % kScreenWidth));
  if (segment == "asset") {
    // The loop runs on past the first match, so the nearest start below the offset wins. An offset
    // before the first asset finds none and falls through to the plain address.
    const NamedAsset* found = nullptr;
    for (const NamedAsset& a : kAssets)
      if (static_cast<long>(a.offset) <= offset) found = &a;
    if (found) {
      const long into = offset - static_cast<long>(found->offset);
      // A row length of 0 must be dealt with before the division below. For the title picture, 400
      // bytes in at 160 a row gives row 2, column 80.
      if (found->row_bytes == 0)
        return into == 0 ? std::string(found->name) : Cat(found->name, ", byte ", into);
      return Cat(found->name, ", row ", into / found->row_bytes,
                 column_of(into % found->row_bytes));
    }
  }
  if (segment == "warp") return Cat("the warp buffer, byte ", offset);
  return address;
}

std::string SegmentName(const std::string& segment) {
  return segment == "video" ? "the screen" : segment == "warp" ? "the warp buffer" : segment;
}

}  // namespace

std::string CallInWords(std::string_view line) {
  const std::string op = Field(line, "op");
  auto f = [&](std::string_view key) { return Field(line, key); };
  std::string words;
  if (op == "MoveBytes") {
    const std::string from = Place(f("from"));
    // A source with a row or byte after its name already holds a comma, so a second one closes
    // that phrase before the "to".
    words = Cat(f("count"), " bytes from ", from,
                from.find(',') != std::string::npos ? ", to " : " to ", Place(f("to")));
  } else if (op == "SetColour") {
    words = Cat("entry ", f("index"), " to ", f("r"), ",", f("g"), ",", f("b"), " (6-bit)");
  } else if (op == "SetPaletteBlock")
    words = Cat("all 256 entries from ", Place(f("palette")));
  else if (op == "DrawLine")
    words = Cat("colour ", f("colour"), " from ", f("x1"), ",", f("y1"), " to ", f("x2"), ",",
                f("y2"), " on ", SegmentName(f("segment")));
  else if (op == "WriteText")
    words = Cat("\"", f("text"), "\" at text row ", f("row"), ", column ", f("column"));
  else if (op == "EndLine")
    words = Cat("the text cursor to row ", f("row"), ", column ", f("column"));
  else if (op == "ClearScreen")
    words = Cat(SegmentName(f("segment")), " to colour 0");
  else if (op == "SetVideoMode")
    words = Cat("mode ", f("mode"), f("mode") == "19" ? " (320 x 200, 256 colours), cleared" : "");
  else if (op == "DelayMs")
    words = Cat("waits ", f("ms"), " ms");
  else if (op == "WaitRetrace")
    words = "waits for the monitor's retrace";
  else if (op == "FreeMemory")
    words = Cat("asks how much memory is free: ", f("bytes"), " bytes");
  else if (op == "Allocate")
    words = Cat(f("bytes"), " bytes for ", SegmentName(f("segment")),
                f("ok") == "true" ? "" : ", refused");
  else if (op == "Release")
    words = Cat("frees ", SegmentName(f("segment")));
  else if (op == "Exit")
    words = Cat("ends the program with exit code ", f("code"));
  // An op without a branch leaves the words empty and is shown by its name alone.
  return words.empty() ? op : Cat(op, ": ", words);
}

}  // namespace tatitati
