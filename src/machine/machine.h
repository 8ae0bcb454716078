#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "machine/display.h"
#include "machine/memory.h"
#include "machine/profile.h"
#include "machine/time.h"

namespace tatitati {

class Trace;
struct CallLedger;

// Thrown by DOS's exit service; carries the program's exit code up to the host.
struct ProgramExit {
  int code;
};

inline constexpr uint32_t kDefaultFreeMemoryBytes = 589'824;

inline constexpr uint8_t kModeText = 0x03;
inline constexpr uint8_t kModeGraphics = 0x13;

inline constexpr uint16_t kPortDacWriteIndex = 0x3C8;
inline constexpr uint16_t kPortDacData = 0x3C9;
inline constexpr uint16_t kPortInputStatus = 0x3DA;
inline constexpr uint8_t kStatusRetrace = 0x08;

// The page's run keeps no ledger and its build leaves the hooks out, to keep the page small; the
// page's inspector is a module of its own, built with TATITATI_KEEPS_LEDGER (web/inspector.cmake).
#if defined(__EMSCRIPTEN__) && !defined(TATITATI_KEEPS_LEDGER)
inline constexpr bool kKeepsLedger = false;
#else
inline constexpr bool kKeepsLedger = true;
#endif

inline constexpr int kTextColumns = 40;
inline constexpr int kTextRows = 25;
inline constexpr uint8_t kTextColour = 7;

// The virtual PC: a VGA in the 320 x 200 x 256-colour mode, its BIOS, DOS and a clock. It is
// the only place that knows about time, ports and firmware. Work is charged to the clock by
// the machine's profile; at the start of every vertical retrace the display is handed to the
// frame sink, if there is one.
class Machine {
 public:
  Machine(const Profile& profile, std::span<const uint8_t> data_segment_image,
          uint32_t free_memory_bytes = kDefaultFreeMemoryBytes);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Memory: each segment is 65,536 bytes.
  uint8_t* Memory(Segment s) { return memory_[static_cast<int>(s)].data(); }
  const uint8_t* Memory(Segment s) const { return memory_[static_cast<int>(s)].data(); }

  // I/O ports: the DAC (3C8h, 3C9h) and input status register 1 (3DAh).
  void Out(uint16_t port, uint8_t value);
  uint8_t In(uint16_t port);
  // Reads port 3DAh until (status & mask) is non-zero (set) or zero (!set), charging each read.
  void PollInputStatus(uint8_t mask, bool set);

  // Video BIOS, interrupt 10h.
  void SetVideoMode(uint8_t mode);                               // AH = 00h
  void SetPaletteBlock(FarAddress table, int first, int count);  // AX = 1012h
  void Teletype(uint8_t character);                              // AH = 0Eh
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  uint8_t video_mode() const { return mode_; }
  const uint8_t* palette() const { return palette_.data(); }

  // System BIOS timed wait, interrupt 15h function 86h: CX:DX microseconds.
  void Wait(uint16_t count_high, uint16_t count_low);

  // DOS: free memory, one allocated block (the warp's), exit.
  uint32_t FreeMemory() const { return free_memory_bytes_; }
  bool Allocate(Segment s, uint32_t bytes);
  void Release(Segment s);
  [[noreturn]] void Exit(int code);

  // The clock.
  Ticks now() const { return now_; }
  void Spend(Work w, uint64_t count) { Advance(profile_.Cost(w) * static_cast<Ticks>(count)); }
  const Profile& profile() const { return profile_; }

  // Observers, owned by the host.
  void SetFrameSink(FrameSink* sink) { sink_ = sink; }
  void SetTrace(Trace* trace) { trace_ = trace; }
  Trace* trace() const { return trace_; }
  // The bookkeeping of which call wrote what, kept while set (with the trace it numbers by).
  // The page's own run sets none, and its build compiles every hook away (kKeepsLedger).
  void SetLedger(CallLedger* ledger) { ledger_ = ledger; }
  CallLedger* ledger() const { return kKeepsLedger ? ledger_ : nullptr; }
  // The run ends (RunStopped is thrown) when virtual time would pass `time`.
  void StopAt(Ticks time) { stop_at_ = time; }
  // The display as it is now, between retraces (as a program that ended leaves it): numbered
  // as the next retrace, which has not come.
  Frame CurrentFrame() const {
    return {next_retrace_, now_, Memory(Segment::Video), palette_.data()};
  }

 private:
  // Moves the clock on by `duration`, showing each retrace it passes; most steps pass none.
  void Advance(Ticks duration) {
    const Ticks target = now_ + duration;
    if (target < RetraceStart(next_retrace_) && target <= stop_at_) {
      now_ = target;
      return;
    }
    AdvanceAcross(target);
  }
  void AdvanceAcross(Ticks target);
  bool InRetrace(Ticks t) const;
  Ticks NextStatusChange(Ticks t, bool to_retrace) const;
  void LineFeed();
  void DrawGlyph(uint8_t character);

  const Profile& profile_;
  std::array<std::array<uint8_t, kSegmentBytes>, 3> memory_{};
  std::array<uint8_t, kPaletteBytes> palette_{};
  uint8_t dac_write_index_ = 0;
  uint8_t dac_component_ = 0;
  uint8_t mode_ = kModeText;
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  uint32_t free_memory_bytes_;
  bool warp_allocated_ = false;
  uint32_t warp_bytes_ = 0;

  Ticks now_ = 0;
  int64_t next_retrace_ = 0;
  Ticks stop_at_ = std::numeric_limits<Ticks>::max();
  FrameSink* sink_ = nullptr;
  Trace* trace_ = nullptr;
  CallLedger* ledger_ = nullptr;
};

// The adapter's palette after a mode set to 13h, 6-bit components.
const std::array<uint8_t, kPaletteBytes>& DefaultPalette();

}  // namespace tatitati
