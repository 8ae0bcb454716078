#pragma once

#include <cstddef>
#include <cstdint>

#include "intro/text.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/time.h"

namespace tatitati {

inline constexpr Segment VideoMemory = Segment::Video;
inline constexpr Segment WarpBuffer = Segment::Warp;

// Told each text the intro writes on the console, for the hosts' use (a transcript): its code
// page 437 bytes, where the cursor stood, and the virtual time once it is written. The intro
// does not depend on it.
class TextListener {
 public:
  virtual ~TextListener() = default;
  virtual void TextWritten(const uint8_t* cp437, std::size_t size, int row, int column,
                           Ticks time) = 0;
};

// The PC as the intro sees it: every operation through which it touches the machine (screen,
// palette, retrace, time, the console and DOS). Each is a thin call on the machine, and each
// shows in the trace.
class Pc {
 public:
  explicit Pc(Machine& machine) : machine_(machine) {}

  // Screen, palette and timing.
  void MoveBytes(FarAddress source, FarAddress destination, uint16_t count);
  void SetPaletteBlock(FarAddress palette);
  void WaitRetrace();
  void SetColour(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
  void DelayMs(uint16_t ms);
  void ClearScreen(Segment segment);
  void SetVideoMode(uint8_t mode);

  // Lines, into a segment of 320-byte rows.
  void DrawLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour,
                Segment segment);

  // Console text through the BIOS teletype.
  void WriteText(const Text& text);
  void EndLine();

  // DOS.
  uint32_t FreeMemory();
  bool Allocate(Segment segment, uint32_t bytes);
  void Release(Segment segment);
  [[noreturn]] void Exit(int code);

  // Direct access to a segment's bytes, for work the intro does itself; such work is declared
  // to the clock in bulk with Spend.
  uint8_t* Bytes(Segment segment) { return machine_.Memory(segment); }
  void Spend(Work work, uint64_t count) { machine_.Spend(work, count); }

  Machine& machine() { return machine_; }

  TextListener* texts = nullptr;

 private:
  Machine& machine_;
};

}  // namespace tatitati
