/*
 * Maps each segment to the fixed lower-case word that trace lines print for it.
 */
#include "machine/memory.h"

namespace tatitati {

const char* SegmentName(Segment s) {
  switch (s) {
    case Segment::Video:
      return "video";
    case Segment::Asset:
      return "asset";
    case Segment::Warp:
      return "warp";
  }
  return "?";
}

}  // namespace tatitati
