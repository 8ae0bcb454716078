/*
 * Converts frames to shares of the last frame's number and back, so a click on a scene's mark
 * leads to that scene's first frame.
 */
#include "run/seek_bar.h"

#include <algorithm>
#include <cmath>

namespace tatitati {
namespace {

// A run whose last frame is 0 would divide by zero, so its places are all 0.
double Share(const RunMap& map, int64_t frame) {
  return map.last_frame > 0
             ? std::clamp(static_cast<double>(frame) / static_cast<double>(map.last_frame), 0.0,
                          1.0)
             : 0.0;
}

}  // namespace

SeekBarLook SeekBarOf(const RunMap& map, int64_t shown,
                      const std::vector<std::pair<Ticks, Ticks>>& flashing) {
  SeekBarLook look;
  look.position = Share(map, shown);
  for (int i = 1; i < kSceneCount; ++i)
    if (map.scene_starts[i]) look.scenes.push_back(Share(map, FirstFrameAt(*map.scene_starts[i])));
  for (const auto& [from, to] : flashing)
    look.flashing.emplace_back(Share(map, FirstFrameAt(from)), Share(map, FirstFrameAt(to)));
  return look;
}

int64_t SeekBarFrame(const RunMap& map, double at) {
  // Rounds to the nearest frame: with last_frame 1000, 0.2506 gives 251.
  return std::clamp<int64_t>(std::llround(std::clamp(at, 0.0, 1.0) * map.last_frame), 0,
                             map.last_frame);
}

}  // namespace tatitati
