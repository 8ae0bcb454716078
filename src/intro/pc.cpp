#include "intro/pc.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "machine/call_ledger.h"
#include "machine/crc32.h"
#include "machine/trace.h"

namespace tatitati {
namespace {

// The exact forward copy of a string move with 16-bit offsets: one byte first when the count
// is odd, then words, lowest address first, each word read before it is written.
void CopyForward(const uint8_t* from_seg, uint16_t from, uint8_t* to_seg, uint16_t to,
                 uint32_t count) {
  if (count & 1) {
    to_seg[to++] = from_seg[from++];
  }
  for (uint32_t words = count / 2; words > 0; --words) {
    const uint8_t lo = from_seg[from];
    const uint8_t hi = from_seg[static_cast<uint16_t>(from + 1)];
    to_seg[to] = lo;
    to_seg[static_cast<uint16_t>(to + 1)] = hi;
    from = static_cast<uint16_t>(from + 2);
    to = static_cast<uint16_t>(to + 2);
  }
}

}  // namespace

void Pc::MoveBytes(FarAddress source, FarAddress destination, uint16_t count) {
  const uint8_t* from = machine_.Memory(source.segment);
  uint8_t* to = machine_.Memory(destination.segment);
  const bool wraps =
      source.offset + count > kSegmentBytes || destination.offset + count > kSegmentBytes;
  // A forward copy equals memmove unless the destination starts inside the source.
  const bool destination_inside_source = source.segment == destination.segment &&
                                         destination.offset > source.offset &&
                                         destination.offset < source.offset + count;
  if (!wraps && !destination_inside_source) {
    std::memmove(to + destination.offset, from + source.offset, count);
  } else {
    CopyForward(from, source.offset, to, destination.offset, count);
  }
  if (CallLedger* ledger = machine_.ledger())
    ledger->Wrote(destination.segment, destination.offset, count);
  const uint64_t words = count / 2 + (count & 1);
  const bool to_video = destination.segment == Segment::Video;
  machine_.Spend(to_video ? Work::MoveWordVideo : Work::MoveWordRam, words);
  if (source.segment == Segment::Video) machine_.Spend(Work::ReadWordVideo, words);
  if (Trace* t = machine_.trace())
    t->Begin(machine_.now(), "MoveBytes")
        .Far("from", source)
        .Far("to", destination)
        .Int("count", count);
}

void Pc::SetPaletteBlock(FarAddress palette) {
  machine_.SetPaletteBlock(palette, 0, 256);
  if (Trace* t = machine_.trace())
    t->Begin(machine_.now(), "SetPaletteBlock").Far("palette", palette);
}

void Pc::WaitRetrace() {
  machine_.PollInputStatus(kStatusRetrace, true);
  machine_.PollInputStatus(kStatusRetrace, false);
  if (Trace* t = machine_.trace()) {
    t->Begin(machine_.now(), "WaitRetrace")
        .Hex("vram", Crc32(machine_.Memory(Segment::Video), kScreenBytes))
        .Hex("palette", Crc32(machine_.palette(), kPaletteBytes));
  }
}

void Pc::SetColour(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  machine_.Out(kPortDacWriteIndex, index);
  machine_.Out(kPortDacData, r);
  machine_.Out(kPortDacData, g);
  machine_.Out(kPortDacData, b);
  if (Trace* t = machine_.trace())
    t->Begin(machine_.now(), "SetColour").Int("index", index).Int("r", r).Int("g", g).Int("b", b);
}

void Pc::DelayMs(uint16_t ms) {
  const uint32_t microseconds = uint32_t{ms} * 1000;
  machine_.Wait(static_cast<uint16_t>(microseconds >> 16), static_cast<uint16_t>(microseconds));
  if (Trace* t = machine_.trace()) t->Begin(machine_.now(), "DelayMs").Int("ms", ms);
}

void Pc::ClearScreen(Segment segment) {
  std::memset(machine_.Memory(segment), 0, kScreenBytes);
  if (CallLedger* ledger = machine_.ledger()) ledger->Wrote(segment, 0, kScreenBytes);
  machine_.Spend(segment == Segment::Video ? Work::ClearDword : Work::MoveWordRam,
                 kScreenBytes / 4);
  if (Trace* t = machine_.trace()) t->Begin(machine_.now(), "ClearScreen").Name("segment", segment);
}

void Pc::SetVideoMode(uint8_t mode) {
  machine_.SetVideoMode(mode);
  if (Trace* t = machine_.trace()) t->Begin(machine_.now(), "SetVideoMode").Int("mode", mode);
}

namespace {

// An error-term line walker on the byte offset of the current pixel, in 16-bit arithmetic: the
// offset wraps within the segment, and a borrow of the error steps the minor axis. Hands each
// horizontal run to `run(first, count)` (one wraps at most once, so it comes as two) and every
// other pixel to `pixel(offset)`; returns the number of pixels. Always inlined, with DrawLine's
// visitors, so that each pixel is stored in place: the page's build inlines only what is marked.
template <typename Run, typename Pixel>
[[gnu::always_inline]] inline uint32_t WalkLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                                                Run run, Pixel pixel) {
  uint16_t offset = static_cast<uint16_t>(y1 * 256 + y1 * 64 + x1);
  uint16_t dx = static_cast<uint16_t>(x2 - x1);
  uint16_t column_step = 1;
  if (x2 < x1) {
    dx = static_cast<uint16_t>(x1 - x2);
    column_step = static_cast<uint16_t>(-1);
  }
  uint16_t dy = static_cast<uint16_t>(y2 - y1);
  uint16_t row_step = 320;
  if (y2 < y1) {
    dy = static_cast<uint16_t>(y1 - y2);
    row_step = static_cast<uint16_t>(-320);
  }
  // Walk the major axis, step the minor one on a borrow.
  const bool steep = dy > dx;
  const uint16_t major = steep ? dy : dx;
  const uint16_t minor = steep ? dx : dy;
  const uint16_t major_step = steep ? row_step : column_step;
  const uint16_t minor_step = steep ? column_step : row_step;
  const uint32_t pixels = uint32_t{major} + 1;
  if (minor == 0 && !steep) {
    // A horizontal line never borrows: a run of consecutive offsets, wrapping at most once.
    const uint16_t first = column_step == 1 ? offset : static_cast<uint16_t>(offset - major);
    const uint32_t before_wrap = std::min<uint32_t>(pixels, kSegmentBytes - first);
    run(first, before_wrap);
    if (before_wrap < pixels) run(uint16_t{0}, pixels - before_wrap);
  } else if (minor == 0) {
    // A vertical line never borrows either: one pixel a row.
    for (uint32_t i = 0; i < pixels; ++i) {
      pixel(offset);
      offset = static_cast<uint16_t>(offset + major_step);
    }
  } else {
    uint16_t error = major / 2;
    for (uint32_t i = 0; i < pixels; ++i) {
      pixel(offset);
      offset = static_cast<uint16_t>(offset + major_step);
      const bool borrow = error < minor;
      error = static_cast<uint16_t>(error - minor);
      if (borrow) {
        offset = static_cast<uint16_t>(offset + minor_step);
        error = static_cast<uint16_t>(error + major);
      }
    }
  }
  return pixels;
}

// The same walk again, marking what it wrote. Kept apart from DrawLine, so that the line's own
// code stays as small as it was.
[[gnu::noinline]] void MarkLine(CallLedger& ledger, uint16_t x1, uint16_t y1, uint16_t x2,
                                uint16_t y2, Segment segment) {
  WalkLine(
      x1, y1, x2, y2, [&](uint16_t first, uint32_t count) { ledger.Wrote(segment, first, count); },
      [&](uint16_t offset) { ledger.Wrote(segment, offset); });
}

}  // namespace

void Pc::DrawLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour,
                  Segment segment) {
  uint8_t* bytes = machine_.Memory(segment);
  const uint32_t pixels = WalkLine(
      x1, y1, x2, y2,
      [&](uint16_t first, uint32_t count)
          __attribute__((always_inline)) { std::memset(bytes + first, colour, count); },
      [&](uint16_t offset) __attribute__((always_inline)) { bytes[offset] = colour; });
  if (CallLedger* ledger = machine_.ledger()) MarkLine(*ledger, x1, y1, x2, y2, segment);
  machine_.Spend(Work::LinePixel, pixels);
  if (Trace* t = machine_.trace()) {
    t->Begin(machine_.now(), "DrawLine")
        .Int("x1", x1)
        .Int("y1", y1)
        .Int("x2", x2)
        .Int("y2", y2)
        .Int("colour", colour)
        .Name("segment", segment);
  }
}

void Pc::WriteText(const Text& text) {
  const int row = machine_.cursor_row();
  const int column = machine_.cursor_column();
  for (std::size_t i = 0; i < text.size(); ++i) machine_.Teletype(text.data()[i]);
  if (texts) texts->TextWritten(text.data(), text.size(), row, column, machine_.now());
  if (Trace* t = machine_.trace()) {
    std::string utf8;
    AppendUtf8FromCp437(utf8, text.data(), text.size());
    t->Begin(machine_.now(), "WriteText").Text("text", utf8).Int("row", row).Int("column", column);
  }
}

void Pc::EndLine() {
  const int row = machine_.cursor_row();
  const int column = machine_.cursor_column();
  machine_.Teletype('\r');
  machine_.Teletype('\n');
  if (Trace* t = machine_.trace())
    t->Begin(machine_.now(), "EndLine").Int("row", row).Int("column", column);
}

uint32_t Pc::FreeMemory() {
  const uint32_t bytes = machine_.FreeMemory();
  if (Trace* t = machine_.trace()) t->Begin(machine_.now(), "FreeMemory").Int("bytes", bytes);
  return bytes;
}

bool Pc::Allocate(Segment segment, uint32_t bytes) {
  const bool ok = machine_.Allocate(segment, bytes);
  if (Trace* t = machine_.trace())
    t->Begin(machine_.now(), "Allocate")
        .Name("segment", segment)
        .Int("bytes", bytes)
        .Bool("ok", ok);
  return ok;
}

void Pc::Release(Segment segment) {
  machine_.Release(segment);
  if (Trace* t = machine_.trace()) t->Begin(machine_.now(), "Release").Name("segment", segment);
}

void Pc::Exit(int code) {
  if (Trace* t = machine_.trace()) t->Begin(machine_.now(), "Exit").Int("code", code);
  machine_.Exit(code);
}

}  // namespace tatitati
