/*
 * Splits overlay text into rows of bounded length, carrying what is left of a long line under a
 * hanging indent.
 */
#include "host/window/window_layout.h"

#include <algorithm>

namespace tatitati {

std::vector<std::string> WrapOverlayLines(const std::vector<std::string>& lines, int columns) {
  const std::size_t most = static_cast<std::size_t>(std::max(columns, 4));
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.size() <= most) {
      out.push_back(line);
      continue;
    }
    const std::size_t gap = line.find("  ");
    std::size_t indent = gap == std::string::npos ? 2 : line.find_first_not_of(' ', gap);
    // At most half the width goes to the indent, so every continuation has room for text and each
    // pass shortens rest.
    if (indent == std::string::npos || indent > most / 2) indent = 2;
    std::string rest = line;
    std::string lead;
    while (lead.size() + rest.size() > most) {
      const std::size_t room = most - lead.size();
      // A space at room itself counts: at 20 columns "Space  pause or resume" cuts at 15, and
      // "resume" follows indented by 7.
      std::size_t cut = rest.rfind(' ', room);
      // Cutting within leading blanks would leave the row empty.
      if (cut == std::string::npos || cut == 0 || rest.find_first_not_of(' ') >= cut) cut = room;
      std::string head = rest.substr(0, cut);
      while (!head.empty() && head.back() == ' ') head.pop_back();
      out.push_back(lead + head);
      const std::size_t next = rest.find_first_not_of(' ', cut);
      rest = next == std::string::npos ? "" : rest.substr(next);
      lead.assign(indent, ' ');
    }
    if (!rest.empty()) out.push_back(lead + rest);
  }
  return out;
}

}  // namespace tatitati
