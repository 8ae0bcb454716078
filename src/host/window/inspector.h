#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/window/window.h"
#include "machine/profile.h"
#include "run/provenance.h"

namespace tatitati {

// The window's inspector, without the window: what made the frame on screen (InspectFrame, run
// again only when the frame changes), what the pointer is on, and the frame's call chosen. Its
// panel is the text `--explain` prints for the pixel under the pointer (ExplainPixel), or the
// palette entry under it (ExplainEntry under the palette's heading), then the frame's own calls
// (ExplainFrameCalls) with the chosen one marked; its marks are what the window draws over the
// picture.
class Inspector {
 public:
  // The frame to explain: run to again with the bookkeeping on unless it is the one inspected.
  void Inspect(const Profile& profile, uint32_t free_memory_bytes, int64_t frame);
  // Forgets the frame (the inspector is closed).
  void Close();
  const FrameProvenance* frame() const { return frame_.get(); }

  // The picture's pixel (y * 320 + x) or the palette's entry under the pointer, or neither.
  void PointAt(std::optional<int> pixel, std::optional<int> entry);
  // The next (+1) or previous (-1) of the frame's calls, from none chosen to the first or last;
  // the pixels it wrote are lit.
  void Choose(int step);
  // The call listed on line `line` of the panel (PanelLines), chosen; false where none is.
  bool ChooseListed(int line);
  std::optional<uint32_t> chosen() const { return chosen_; }
  // How many of the frame's calls the panel lists at most (kCallsListed), fewer where a panel
  // that long would cover the pixel pointed at.
  void SetCallsListed(int most) { calls_listed_ = most; }

  // The panel's lines: the explanation, then the frame's calls.
  std::vector<std::string> PanelLines() const { return MakePanel().lines; }
  // The panel stays off the pixel pointed at: at the bottom while it is in the upper half.
  bool PanelAtBottom() const;
  InspectorMarks Marks() const;

 private:
  struct Panel {
    std::vector<std::string> lines;
    std::vector<uint32_t> calls;  // for each line, the trace line of the call it lists, or 0
  };
  Panel MakePanel() const;
  void ChooseLine(uint32_t line);

  std::unique_ptr<FrameProvenance> frame_;
  std::optional<int> pixel_;
  std::optional<int> entry_;
  std::optional<uint32_t> chosen_;  // a trace line of the frame's calls
  std::vector<int> lit_;            // the pixels the chosen call wrote
  int calls_listed_ = 8;
};

// Text as lines, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace tatitati
