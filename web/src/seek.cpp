/*
 * Parses time text, then resolves the point against the run's map.
 */
#include "seek.h"

#include "run/time_point.h"

namespace tatitati::web {

std::optional<Move> MoveToText(const char* text, const RunMap& map) {
  const std::optional<TimePoint> point = ParseTimePoint(text);
  // Text that fails to parse never reaches MoveToTime.
  if (!point) return std::nullopt;
  return MoveToTime(*point, map);
}

}  // namespace tatitati::web
