// The inspector's calls in words: what each kind of trace line says, with the asset block's
// addresses named by their picture or palette.

#include "run/call_words.h"

#include <gtest/gtest.h>

namespace tatitati {
namespace {

// The wording is compared whole, so any change to a phrase, even its punctuation, must be made
// here too. The last case has an op with no wording of its own: it comes out as its bare name, its
// other fields dropped.
TEST(CallWords, EachKindOfCallInWords) {
  // Screen offsets divide by the 320-byte row: 19840 is 62 * 320, so row 62 with column 0 left
  // unsaid, while 160 is row 0, column 160. WriteText does state column 0, and keeps the text's
  // leading space.
  const struct {
    const char* line;
    const char* words;
  } cases[] = {
      {R"({"t":1,"op":"MoveBytes","from":"asset:36654","to":"video:19840","count":130})",
       "MoveBytes: 130 bytes from the greets picture, row 3, to screen row 62"},
      {R"({"t":1,"op":"MoveBytes","from":"asset:2","to":"video:160","count":160})",
       "MoveBytes: 160 bytes from the title picture, row 0, to screen row 0, column 160"},
      {R"({"t":1,"op":"SetColour","index":255,"r":63,"g":63,"b":63})",
       "SetColour: entry 255 to 63,63,63 (6-bit)"},
      {R"({"t":1,"op":"SetPaletteBlock","palette":"asset:62394"})",
       "SetPaletteBlock: all 256 entries from the greets palette"},
      {R"({"t":1,"op":"DrawLine","x1":160,"y1":0,"x2":160,"y2":199,"colour":255,"segment":"video"})",
       "DrawLine: colour 255 from 160,0 to 160,199 on the screen"},
      {R"({"t":1,"op":"WriteText","text":" VORTAMI PERCENTS","row":3,"column":0})",
       "WriteText: \" VORTAMI PERCENTS\" at text row 3, column 0"},
      {R"({"t":1,"op":"ClearScreen","segment":"video"})", "ClearScreen: the screen to colour 0"},
      {R"({"t":1,"op":"WaitRetrace","vram":"e8dee9f4","palette":"ec1cad0d"})",
       "WaitRetrace: waits for the monitor's retrace"},
      {R"({"t":1,"op":"Allocate","segment":"warp","bytes":64320,"ok":true})",
       "Allocate: 64320 bytes for the warp buffer"},
      {R"({"t":1,"op":"SomethingNew","x":1})", "SomethingNew"},
  };
  // A mismatch doesn't stop the loop, so one run reports each wrong wording beside its trace line.
  for (const auto& c : cases) EXPECT_EQ(CallInWords(c.line), c.words) << c.line;
}

}  // namespace
}  // namespace tatitati
