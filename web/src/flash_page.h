#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "flash/flash_reducer.h"
#include "machine/display.h"
#include "run/run_map.h"

// The page's side of the flash safety (web/flash.js): the scrub bar's marks where the run
// breaks a flash threshold, and the page's choice of the reduced-flash picture (key h, the
// address's ?flashes=reduce, or the choice offered when the browser prefers reduced motion).
namespace tatitati::web {

// Tells the page where the run on `profile` flashes too much (the table of flash_spans.h, as
// frames of `map` and times as the program writes them) and whether the command line asked
// for the reduced-flash picture.
void TellFlashes(std::string_view profile, const RunMap& map, bool reduce);

// The reduced-flash picture of the runs on a page (FlashReducer, with the table's spans for the
// profile): its filter has a memory, so once the page has wanted it, it is fed every frame of
// every run from the start, the unseen ones too, and a frame's reduced picture is the same
// wherever the run began to be shown; switched off, it stays fed, so that the key switches at
// once. Until the page wants it, a run pays nothing for it.
class PageFlashes {
 public:
  // The one of the page's runs on `profile` (made once: the page keeps one profile).
  static PageFlashes& Of(std::string_view profile);
  explicit PageFlashes(std::string_view profile);

  // The page shows the reduced-flash picture now.
  bool wanted() const;
  // True once, when the page wants the reduced picture for the first time: the filter is made,
  // and the run is to be played again from its start to the frame on screen.
  bool Begin();
  // Feeds the filter the frame, once it is made: the frame's reduced picture (0xXXRRGGBB, valid
  // until the next frame), or nullptr where the picture is the frame's own.
  const uint32_t* Feed(const Frame& frame);

 private:
  std::span<const ReducedSpan> spans_;
  std::optional<FlashReducer> reducer_;
};

}  // namespace tatitati::web
