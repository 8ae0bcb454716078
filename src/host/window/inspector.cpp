/*
 * Holds one explained frame, what the pointer is on and the call chosen, and turns them into panel
 * text and marks for the picture. Inspect comes first: without a frame the panel is a single
 * notice and no call can be chosen. Every choice ends in ChooseLine, which keeps the chosen line
 * and its lit pixels in step. MakePanel derives the panel afresh from this state, so a clicked row
 * is looked up in the same layout that was listed.
 */
#include "host/window/inspector.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>

#include "machine/call_ledger.h"
#include "machine/display.h"
#include "run/call_words.h"

namespace tatitati {
namespace {}  // namespace

// A line end closes a line rather than starting one: "a\n\nb\n" gives "a", "" and "b", and empty
// text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

void Inspector::Inspect(const Profile& profile, uint32_t free_memory_bytes, int64_t frame) {
  // The frame number alone decides. A repeat call keeps the choice and its lit pixels, while a
  // frame that came back null is tried again. The pointer's pixel and entry survive a new frame,
  // as they don't depend on it.
  if (frame_ && frame_->frame == frame) return;
  frame_ = InspectFrame(profile, free_memory_bytes, frame);
  chosen_.reset();
  lit_.clear();
}

void Inspector::Close() {
  frame_.reset();
  pixel_.reset();
  entry_.reset();
  chosen_.reset();
  lit_.clear();
}

// MakePanel indexes the frame's tables with the pixel unchecked, so it must lie inside the
// picture. If both are given, the pixel wins.
void Inspector::PointAt(std::optional<int> pixel, std::optional<int> entry) {
  pixel_ = pixel;
  entry_ = entry;
}

void Inspector::Choose(int step) {
  if (!frame_ || frame_->first_line > frame_->last_line) return;
  const uint32_t first = frame_->first_line, last = frame_->last_line;
  if (!chosen_)
    ChooseLine(step > 0 ? first : last);
  else
    ChooseLine(static_cast<uint32_t>(
        std::clamp<int64_t>(int64_t{*chosen_} + step, int64_t{first}, int64_t{last})));
}

bool Inspector::ChooseListed(int line) {
  const Panel panel = MakePanel();
  if (line < 0 || line >= static_cast<int>(panel.calls.size())) return false;
  const uint32_t call = panel.calls[static_cast<std::size_t>(line)];
  // 0 marks a row that lists no call, such as the explanation, the heading or the "before" and
  // "after" rows.
  if (call == 0) return false;
  ChooseLine(call);
  return true;
}

// Needs a frame: Choose checks for one, and without one ChooseListed finds only zeros.
void Inspector::ChooseLine(uint32_t line) {
  chosen_ = line;
  lit_ = PixelsWrittenBy(*frame_, line);
}

Inspector::Panel Inspector::MakePanel() const {
  Panel panel;
  std::vector<std::string>& lines = panel.lines;
  if (!frame_) {
    lines.emplace_back("inspector: this frame cannot be explained");
    panel.calls.resize(lines.size());
    return panel;
  }
  // A call's trace line in words, for the lines after the explanation.
  auto words = [&](uint32_t line) {
    // These lines have no trace line to put in words; the empty string makes the callers below
    // leave the row out.
    return line == 0 || (line & CallLedger::kDirect) ? std::string()
                                                     : CallInWords(frame_->TraceLine(line));
  };
  if (pixel_) {
    lines = SplitLines(ExplainPixel(*frame_, *pixel_ % kScreenWidth, *pixel_ / kScreenWidth));
    const int index = frame_->indices[static_cast<std::size_t>(*pixel_)];
    if (const std::string w = words(frame_->writer[static_cast<std::size_t>(*pixel_)]); !w.empty())
      lines.push_back("in words: " + w);
    if (const std::string w = words(frame_->setter[static_cast<std::size_t>(index)]); !w.empty())
      lines.push_back(fmt::format("entry {}: {}", index, w));
  } else if (entry_) {
    // As `--explain palette` prints it: its heading, and the entry's line.
    const std::string palette = ExplainPalette(*frame_);
    lines.push_back(palette.substr(0, palette.find('\n')));
    for (std::string& line : SplitLines(ExplainEntry(*frame_, *entry_)))
      lines.push_back(std::move(line));
  } else {
    lines.emplace_back("inspector: point at a pixel, or at the palette below");
  }
  lines.emplace_back();
  const std::vector<std::string> calls = SplitLines(ExplainFrameCalls(*frame_));
  if (calls.empty()) {
    lines.emplace_back("no calls in this frame");
    panel.calls.resize(lines.size());
    return panel;
  }
  lines.push_back(fmt::format(
      "this frame's {} calls (Up, Down or a click: light up one's pixels, {}):", calls.size(),
      chosen_ ? fmt::format("{} lit", lit_.size()) : "none"));
  const int count = static_cast<int>(calls.size());
  // A call's place in the list is its trace line less first_line, so ExplainFrameCalls has to give
  // one line per trace line, in order.
  const int at = chosen_ ? static_cast<int>(*chosen_ - frame_->first_line) : 0;
  // At least one row once a call is chosen, so the choice stays visible even when the limit is 0.
  const int listed = std::max(calls_listed_, chosen_ ? 1 : 0);
  // Centres the list on the chosen call, then shifts it to stay full at the ends. Of 20 calls with
  // 8 listed, place 10 shows 6 to 13, and place 19 shows 12 to 19. The inner max keeps the clamp's
  // bounds in order when there are fewer calls than rows.
  const int from = std::clamp(at - listed / 2, 0, std::max(0, count - listed));
  const int to = std::min(count, from + listed);
  if (from > 0) lines.push_back(fmt::format("  ... {} before", from));
  // Pads with zeros up to here, so that each push below lands at the index of its own text line.
  panel.calls.resize(lines.size());
  for (int i = from; i < to; ++i) {
    // "line N, 0:40.007: " and the call in words, then its trace line.
    std::string call = calls[static_cast<std::size_t>(i)];
    if (const std::size_t json = call.find(": {"); json != std::string::npos)
      call.insert(
          json + 2,
          CallInWords(frame_->TraceLine(frame_->first_line + static_cast<uint32_t>(i))) + "  ");
    lines.push_back((chosen_ && i == at ? "> " : "  ") + call);
    panel.calls.push_back(frame_->first_line + static_cast<uint32_t>(i));
  }
  if (to < count) lines.push_back(fmt::format("  ... {} after", count - to));
  panel.calls.resize(lines.size());
  return panel;
}

bool Inspector::PanelAtBottom() const {
  return pixel_ && *pixel_ / kScreenWidth < kScreenHeight / 2;
}

InspectorMarks Inspector::Marks() const {
  InspectorMarks marks;
  marks.on = true;
  marks.pixel = pixel_;
  marks.entry = entry_;
  marks.lit = lit_;
  return marks;
}

}  // namespace tatitati
