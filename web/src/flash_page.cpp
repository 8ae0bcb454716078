/*
 * Joins the flash table to the page and to the reducer. TellFlashes starts the page's flash object
 * first, then turns each flashing span from ticks into frame numbers and clock texts for the scrub
 * bar. PageFlashes holds the other set of spans, and Feed answers nullptr until Begin has made the
 * reducer from them.
 */
#include "flash_page.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <string>

#include "flash_spans.h"
#include "run/time_point.h"

// The JavaScript bodies refer to `tatitatiFlash`, the object web/flash.js makes in a browser.

EM_JS(void, tatitati_flash_start, (int reduce), { tatitatiFlash.start(reduce); });

EM_JS(void, tatitati_flash_mark,
      (double from, double to, double last, const char* from_text, const char* to_text),
      { tatitatiFlash.mark(from, to, last, UTF8ToString(from_text), UTF8ToString(to_text)); });

EM_JS(int, tatitati_flash_reduced, (), { return tatitatiFlash.reduced(); });

namespace tatitati::web {

void TellFlashes(std::string_view profile, const RunMap& map, bool reduce) {
  tatitati_flash_start(reduce ? 1 : 0);
  const ProfileFlashes* flashes = FlashesOf(profile);
  if (!flashes) return;
  for (const ReducedSpan& span : flashes->flashing) {
    // A run cut short (the memory check's end) has none of them.
    const int64_t from = FirstFrameAt(span.start);
    if (from > map.last_frame) continue;
    // A span that begins inside the run but ends after it is cut at the last frame.
    const int64_t to = std::min(FirstFrameAt(span.end), map.last_frame);
    tatitati_flash_mark(static_cast<double>(from), static_cast<double>(to),
                        static_cast<double>(map.last_frame), FormatClock(span.start).c_str(),
                        FormatClock(span.end).c_str());
  }
}

PageFlashes& PageFlashes::Of(std::string_view profile) {
  // Built on the first call only: later calls get the same object, whatever `profile` they pass.
  static PageFlashes flashes(profile);
  return flashes;
}

PageFlashes::PageFlashes(std::string_view profile) {
  if (const ProfileFlashes* flashes = FlashesOf(profile)) spans_ = flashes->reduced;
}

bool PageFlashes::wanted() const {
  return tatitati_flash_reduced() != 0;
}

bool PageFlashes::Begin() {
  // The reducer is never dropped again, so the replay CanvasSink::TakeMoves starts on a true
  // answer cannot be asked for twice.
  if (reducer_ || !wanted()) return false;
  reducer_.emplace(spans_);
  return true;
}

const uint32_t* PageFlashes::Feed(const Frame& frame) {
  return reducer_ ? reducer_->Apply(frame.time, frame.indices, frame.palette) : nullptr;
}

}  // namespace tatitati::web
