#include "machine/machine.h"

#include <algorithm>
#include <cstring>

#include "machine/call_ledger.h"
#include "machine/font.h"

namespace tatitati {
namespace {

constexpr int kCellPixels = 8;
constexpr int kTextRowBytes = kCellPixels * kScreenWidth;  // one text row: 2,560 bytes

}  // namespace

Machine::Machine(const Profile& profile, std::span<const uint8_t> data_segment_image,
                 uint32_t free_memory_bytes)
    : profile_(profile), free_memory_bytes_(free_memory_bytes) {
  auto& data = memory_[static_cast<int>(Segment::Asset)];
  std::copy_n(data_segment_image.begin(), std::min(data_segment_image.size(), data.size()),
              data.begin());
  palette_ = DefaultPalette();
}

// --- clock and display --------------------------------------------------------------------

// Advance's way to `target` when it reaches a retrace or the stop time. Every retrace start that
// the move reaches hands the display, as it stands now, to the frame sink.
void Machine::AdvanceAcross(Ticks target) {
  for (Ticks start = RetraceStart(next_retrace_); start <= target;
       start = RetraceStart(++next_retrace_)) {
    if (start > stop_at_) break;
    now_ = start;
    if (sink_ && mode_ == kModeGraphics)
      sink_->ShowFrame({next_retrace_, start, Memory(Segment::Video), palette_.data()});
  }
  if (target > stop_at_) {
    now_ = stop_at_;
    throw RunStopped{stop_at_};
  }
  now_ = target;
}

bool Machine::InRetrace(Ticks t) const {
  const Ticks phase = t % kFramePeriod;
  return phase >= kRetraceStart && phase < kRetraceEnd;
}

// The first moment at or after t at which the retrace bit takes the wanted value.
Ticks Machine::NextStatusChange(Ticks t, bool to_retrace) const {
  const Ticks frame_start = t - t % kFramePeriod;
  const Ticks edge = frame_start + (to_retrace ? kRetraceStart : kRetraceEnd);
  return edge >= t ? edge : edge + kFramePeriod;
}

// --- ports --------------------------------------------------------------------------------

void Machine::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case kPortDacWriteIndex:
      dac_write_index_ = value;
      dac_component_ = 0;
      break;
    case kPortDacData:
      palette_[3 * dac_write_index_ + dac_component_] = value & 63;
      if (CallLedger* ledger = this->ledger()) ledger->Set(dac_write_index_);
      if (++dac_component_ == 3) {
        dac_component_ = 0;
        ++dac_write_index_;
      }
      break;
    default:
      break;
  }
  Spend(Work::PortWrite, 1);
}

uint8_t Machine::In(uint16_t port) {
  uint8_t value = 0xFF;
  if (port == kPortInputStatus) value = InRetrace(now_) ? kStatusRetrace : 0;
  Spend(Work::PortRead, 1);
  return value;
}

// A busy-wait on the input status register, worked out in one step: the reads come one after
// another, each taking a port read's time, and the loop ends after the first read that sees the
// bit as wanted. Each state of the bit lasts far longer than one read, so no read misses it.
void Machine::PollInputStatus(uint8_t mask, bool set) {
  const Ticks read = profile_.Cost(Work::PortRead);
  const bool want_retrace = (mask & kStatusRetrace) ? set : !set;
  if (InRetrace(now_) == want_retrace) {
    Advance(read);
    return;
  }
  const Ticks wait = NextStatusChange(now_, want_retrace) - now_;
  if (read == 0) {
    Advance(wait);
    return;
  }
  const Ticks reads_before = (wait + read - 1) / read;
  Advance((reads_before + 1) * read);
}

// --- video BIOS ---------------------------------------------------------------------------

void Machine::SetVideoMode(uint8_t mode) {
  mode_ = mode;
  if (mode == kModeGraphics) memory_[static_cast<int>(Segment::Video)].fill(0);
  palette_ = DefaultPalette();
  if (CallLedger* ledger = this->ledger()) {
    if (mode == kModeGraphics) ledger->Wrote(Segment::Video, 0, kSegmentBytes);
    ledger->Set(0, 256);
  }
  dac_write_index_ = 0;
  dac_component_ = 0;
  cursor_row_ = 0;
  cursor_column_ = 0;
}

void Machine::SetPaletteBlock(FarAddress table, int first, int count) {
  const uint8_t* source = Memory(table.segment);
  for (int i = 0; i < 3 * count; ++i) {
    palette_[(3 * first + i) % kPaletteBytes] =
        source[static_cast<uint16_t>(table.offset + i)] & 63;
  }
  if (CallLedger* ledger = this->ledger()) ledger->Set(static_cast<uint8_t>(first), count);
  // The BIOS loads the table through the DAC's ports: an index, then three values an entry.
  Spend(Work::PortWrite, 1 + 3 * static_cast<uint64_t>(count));
}

void Machine::DrawGlyph(uint8_t character) {
  const Glyph& glyph = FontGlyph(character);
  uint8_t* cell =
      Memory(Segment::Video) + cursor_row_ * kTextRowBytes + cursor_column_ * kCellPixels;
  for (int y = 0; y < kCellPixels; ++y, cell += kScreenWidth)
    for (int x = 0; x < kCellPixels; ++x) cell[x] = (glyph[y] & (0x80 >> x)) ? kTextColour : 0;
  if (CallLedger* ledger = this->ledger())
    for (int y = 0; y < kCellPixels; ++y)
      ledger->Wrote(Segment::Video,
                    static_cast<uint16_t>((cursor_row_ * kCellPixels + y) * kScreenWidth +
                                          cursor_column_ * kCellPixels),
                    kCellPixels);
}

void Machine::LineFeed() {
  if (cursor_row_ < kTextRows - 1) {
    ++cursor_row_;
    return;
  }
  uint8_t* screen = Memory(Segment::Video);
  std::memmove(screen, screen + kTextRowBytes, kScreenBytes - kTextRowBytes);
  std::memset(screen + kScreenBytes - kTextRowBytes, 0, kTextRowBytes);
  if (CallLedger* ledger = this->ledger()) ledger->Wrote(Segment::Video, 0, kScreenBytes);
  const auto moved_words = static_cast<uint64_t>(kScreenBytes - kTextRowBytes) / 2;
  Spend(Work::MoveWordVideo, moved_words);
  Spend(Work::ReadWordVideo, moved_words);
  Spend(Work::ClearDword, kTextRowBytes / 4);
}

// Teletype output as the BIOS does it in the 320 x 200 mode: bell, backspace, line feed and
// carriage return act on the cursor; every other code is drawn in its cell.
void Machine::Teletype(uint8_t character) {
  switch (character) {
    case 7:
      break;
    case 8:
      if (cursor_column_ > 0) --cursor_column_;
      break;
    case 10:
      LineFeed();
      break;
    case 13:
      cursor_column_ = 0;
      break;
    default:
      if (mode_ == kModeGraphics) DrawGlyph(character);
      if (++cursor_column_ == kTextColumns) {
        cursor_column_ = 0;
        LineFeed();
      }
      break;
  }
  Spend(Work::TeletypeChar, 1);
}

// --- system BIOS and DOS ------------------------------------------------------------------

void Machine::Wait(uint16_t count_high, uint16_t count_low) {
  const uint32_t microseconds = uint32_t{count_high} << 16 | count_low;
  Advance(FromMicroseconds(microseconds));
}

bool Machine::Allocate(Segment s, uint32_t bytes) {
  if (s != Segment::Warp || warp_allocated_ || bytes > free_memory_bytes_ || bytes > kSegmentBytes)
    return false;
  warp_allocated_ = true;
  warp_bytes_ = bytes;
  free_memory_bytes_ -= bytes;
  return true;
}

void Machine::Release(Segment s) {
  if (s != Segment::Warp || !warp_allocated_) return;
  warp_allocated_ = false;
  free_memory_bytes_ += warp_bytes_;
  warp_bytes_ = 0;
}

void Machine::Exit(int code) {
  throw ProgramExit{code};
}

}  // namespace tatitati
