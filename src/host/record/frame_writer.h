#pragma once

#include <cstdint>
#include <optional>

#include "machine/time.h"

namespace tatitati {

// One frame of a recording. The pointers are valid only during the call that hands it over.
struct RecordedFrame {
  const uint8_t* indices;  // 320 x 200 palette indices
  const uint8_t* palette;  // 256 entries of 6-bit red, green, blue
  int64_t index;           // 0, 1, ... in the recording
  Ticks time;              // when it starts, from the recording's start
  bool repeat;             // the same frame of the run as the one before it
  // The reduced-flash picture (320 x 200, 0xXXRRGGBB) shown instead of the indices' colours,
  // or nullptr.
  const uint32_t* pixels = nullptr;
};

// Writes a recording's frames to its file (or files). Every failure throws HostError; until
// Commit the target is untouched, and a writer destroyed before it leaves nothing behind.
class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  virtual void Add(const RecordedFrame& frame) = 0;
  // True once the writer wants no more frames (a screenshot has its one).
  virtual bool Done() const { return false; }
  // The recording ended `length` after its start: writes what is pending and closes the files.
  virtual void Finish(Ticks length) = 0;
  // Puts the finished files in place under their names.
  virtual void Commit() = 0;
  // Once finished, the pictures a writer that merges frames stored (a GIF keeps one for a run
  // of frames that do not change) and how long they last in all; none for one frame a picture.
  struct Stored {
    int64_t pictures;
    Ticks length;
  };
  virtual std::optional<Stored> stored() const { return std::nullopt; }
};

}  // namespace tatitati
