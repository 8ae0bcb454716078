#include "host/window/window_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/viewer.h"

namespace tatitati {
namespace {

// Long overlay lines go on below, indented under their second column: nothing is cut at the
// picture's edge, and a line that fits stays as it is.
TEST(WindowLayout, OverlayLinesWrapUnderTheirSecondColumn) {
  using Lines = std::vector<std::string>;
  const struct {
    Lines in;
    int columns;
    Lines out;
  } cases[] = {
      {{"title   0:01.000"}, 38, {"title   0:01.000"}},
      {{"PgDn, PgUp  next / previous scene"},
       24,
       {"PgDn, PgUp  next /", "            previous", "            scene"}},
      {{"saved a/very/long/name.png"}, 12, {"saved", "  a/very/lon", "  g/name.png"}},
      {{"", "a b"}, 38, {"", "a b"}},
  };
  for (const auto& c : cases) {
    const Lines out = WrapOverlayLines(c.in, c.columns);
    EXPECT_EQ(out, c.out) << c.in[0];
    for (const std::string& line : out) EXPECT_LE(static_cast<int>(line.size()), c.columns);
  }
  // The whole help at the narrowest picture, 320 pixels: 38 characters.
  for (const std::string& line : WrapOverlayLines(KeyHelpLines(), 38)) EXPECT_LE(line.size(), 38u);
}

}  // namespace
}  // namespace tatitati
