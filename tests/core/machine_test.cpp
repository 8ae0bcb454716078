/*
 * Drives an emulated PC directly through its ports, memory, waits and mode sets, and compares the
 * outcome with exact figures. Time is virtual: Wait and PollInputStatus move the clock that now()
 * reports, and the retraces passed on the way reach the frame sink. Under the Instant() profile
 * port reads take no time, so clock values can be compared for equality; the default profile
 * serves where the cost of a read is itself the subject. The checksum is tested last, without a
 * machine.
 */
#include "machine/machine.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/crc32.h"
#include "test_support.h"

namespace tatitati {
namespace {

using testing::Instant;
using testing::MakeMachine;

// Collects frames in the order in which the clock passes their retraces, so position i in the log
// can be compared with frame number i.
struct FrameLog final : FrameSink {
  std::vector<Frame> frames;
  std::vector<uint8_t> first_pixels;
  void ShowFrame(const Frame& f) override {
    frames.push_back(f);
    first_pixels.push_back(f.indices[0]);
  }
};

TEST(Machine, RetraceRecursEveryFrameWithoutDriftOverAnHour) {
  auto pc = MakeMachine(Instant());
  pc->SetVideoMode(kModeGraphics);
  FrameLog log;
  pc->SetFrameSink(&log);
  const int64_t hour_us = 3'600'000'000;
  // Wait takes a 32-bit count of microseconds as a high and a low word: 1,000,000 is 15 x 65,536 +
  // 16,960. An hour does not fit the test's purpose in one call; 3600 separate waits would let a
  // rounding error in each add up.
  for (int i = 0; i < 3600; ++i)
    pc->Wait(static_cast<uint16_t>(1'000'000 >> 16), static_cast<uint16_t>(1'000'000 & 0xFFFF));
  EXPECT_EQ(pc->now(), FromMicroseconds(hour_us));
  // 3600 s at 125,875 / 1,796 Hz: the retraces that started within the hour, exactly.
  const int64_t expected = (FromMicroseconds(hour_us) - kRetraceStart) / kFramePeriod + 1;
  ASSERT_EQ(static_cast<int64_t>(log.frames.size()), expected);
  EXPECT_EQ(expected, 252'310);  // 3600 s x 70.0863 Hz, the first retrace 13.09 ms in
  // Each time is compared with the one computed from the frame number, not with the previous frame
  // plus a period, so even a one-tick error that builds up is caught.
  for (std::size_t i = 0; i < log.frames.size(); ++i) {
    ASSERT_EQ(log.frames[i].number, static_cast<int64_t>(i));
    ASSERT_EQ(log.frames[i].time, RetraceStart(static_cast<int64_t>(i)));
  }
}

TEST(Machine, RetraceBitFollowsVirtualTime) {
  auto pc = MakeMachine(Instant());
  EXPECT_EQ(pc->In(kPortInputStatus) & kStatusRetrace, 0);
  // Reads are free here, so polling must stop on the very tick at which the bit changes.
  pc->PollInputStatus(kStatusRetrace, true);
  EXPECT_EQ(pc->now(), kRetraceStart);
  EXPECT_NE(pc->In(kPortInputStatus) & kStatusRetrace, 0);
  pc->PollInputStatus(kStatusRetrace, false);
  EXPECT_EQ(pc->now(), kRetraceEnd);
  // Polling for the start again waits for the next frame's retrace.
  pc->PollInputStatus(kStatusRetrace, true);
  EXPECT_EQ(pc->now(), RetraceStart(1));
}

TEST(Machine, PollingChargesEachReadAndEndsOnTheFirstReadThatSeesTheBit) {
  auto pc = MakeMachine(DefaultProfile());
  const Ticks read = DefaultProfile().Cost(Work::PortRead);
  pc->PollInputStatus(kStatusRetrace, true);
  // The read that saw the retrace started at or after its start, less than a read later.
  const Ticks seen_at = pc->now() - read;
  EXPECT_GE(seen_at, kRetraceStart);
  EXPECT_LT(seen_at, kRetraceStart + read);
  // The reads follow one another from time zero, so each starts at a whole multiple of the cost of
  // one read.
  EXPECT_EQ(seen_at % read, 0);
}

TEST(Machine, DacTakesRedGreenBlueThenMovesToTheNextEntry) {
  auto pc = MakeMachine(Instant());
  pc->Out(kPortDacWriteIndex, 254);
  // Nine values fill three entries: 254, 255 and, past the end of the table, 0.
  for (uint8_t v : {1, 2, 3, 4, 5, 6, 7, 8, 9}) pc->Out(kPortDacData, v);
  const uint8_t* p = pc->palette();
  EXPECT_EQ((std::vector<uint8_t>(p + 3 * 254, p + 3 * 256)),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ((std::vector<uint8_t>(p, p + 3)), (std::vector<uint8_t>{7, 8, 9}));  // wrapped to 0
  pc->Out(kPortDacWriteIndex, 10);
  pc->Out(kPortDacData, 0xFF);  // six bits reach the DAC
  // Entry 10 starts at byte 3 x 10. Its red value is in place after a single write, without
  // waiting for green and blue.
  EXPECT_EQ(p[30], 63);
}

TEST(Machine, ModeSetClearsMemoryRestoresPaletteAndHomesTheCursor) {
  auto pc = MakeMachine(Instant());
  pc->SetVideoMode(kModeGraphics);
  pc->Memory(Segment::Video)[0] = 9;
  // The last byte of the segment lies beyond the 64,000 visible ones; a mode set clears it too.
  pc->Memory(Segment::Video)[65535] = 9;
  pc->Out(kPortDacWriteIndex, 1);
  pc->Out(kPortDacData, 63);
  for (char c : std::string("ab\r\n")) pc->Teletype(static_cast<uint8_t>(c));
  pc->SetVideoMode(kModeGraphics);
  EXPECT_EQ(pc->Memory(Segment::Video)[0], 0);
  EXPECT_EQ(pc->Memory(Segment::Video)[65535], 0);
  EXPECT_EQ(std::vector<uint8_t>(pc->palette(), pc->palette() + kPaletteBytes),
            std::vector<uint8_t>(DefaultPalette().begin(), DefaultPalette().end()));
  EXPECT_EQ(pc->cursor_row(), 0);
  EXPECT_EQ(pc->cursor_column(), 0);
}

TEST(Machine, DefaultPaletteHasTheVgaLandmarks) {
  const auto& p = DefaultPalette();
  auto entry = [&](int i) { return std::vector<int>{p[3 * i], p[3 * i + 1], p[3 * i + 2]}; };
  EXPECT_EQ(entry(1), (std::vector<int>{0, 0, 42}));
  EXPECT_EQ(entry(6), (std::vector<int>{42, 21, 0}));
  EXPECT_EQ(entry(15), (std::vector<int>{63, 63, 63}));
  EXPECT_EQ(entry(16), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(entry(31), (std::vector<int>{63, 63, 63}));
  // Entries 32 to 55 go round the hues in 24 steps, eight from one primary to the next: blue at
  // 32, red at 40, green at 48. Entry 55 is the last step before blue returns.
  EXPECT_EQ(entry(32), (std::vector<int>{0, 0, 63}));
  EXPECT_EQ(entry(40), (std::vector<int>{63, 0, 0}));
  EXPECT_EQ(entry(48), (std::vector<int>{0, 63, 0}));
  EXPECT_EQ(entry(55), (std::vector<int>{0, 16, 63}));
  EXPECT_EQ(entry(56), (std::vector<int>{31, 31, 63}));
  EXPECT_EQ(entry(247), (std::vector<int>{11, 12, 16}));
  EXPECT_EQ(entry(248), (std::vector<int>{0, 0, 0}));
}

TEST(Machine, TimedWaitIsExactToTheMicrosecond) {
  auto pc = MakeMachine(Instant());
  pc->Wait(65'535'000 >> 16, 65'535'000 & 0xFFFF);  // the longest DelayMs
  EXPECT_EQ(WholeMicroseconds(pc->now()), 65'535'000);
  // The tick remainder must be zero as well, since a count of whole microseconds does not show a
  // fraction.
  EXPECT_EQ(pc->now() % kTicksPerMicrosecond, 0);
}

TEST(Machine, AllocationIsRefusedWhenLargerThanWhatIsFree) {
  auto pc = MakeMachine(Instant(), 64'319);
  // One byte short is refused, while a request for exactly what is free succeeds and leaves
  // nothing.
  EXPECT_FALSE(pc->Allocate(Segment::Warp, 64'320));
  auto ok = MakeMachine(Instant(), 64'320);
  EXPECT_TRUE(ok->Allocate(Segment::Warp, 64'320));
  EXPECT_EQ(ok->FreeMemory(), 0u);
  ok->Release(Segment::Warp);
  EXPECT_EQ(ok->FreeMemory(), 64'320u);
}

TEST(Machine, StopTimeEndsTheRunAtThatMoment) {
  auto pc = MakeMachine(Instant());
  pc->StopAt(FromMicroseconds(1500));
  pc->Wait(0, 1000);
  // The second wait would end at 2000 microseconds. It is cut off at 1500, and the clock stays
  // there rather than at the end of the wait.
  EXPECT_THROW(pc->Wait(0, 1000), RunStopped);
  EXPECT_EQ(pc->now(), FromMicroseconds(1500));
}

TEST(Crc32, MatchesTheZlibCheckValue) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
  std::vector<uint8_t> zeros(64000, 0);
  // Only the first three bytes count, whatever the buffer's size. Zero bytes still change the
  // checksum because CRC-32 starts from a register of all ones.
  EXPECT_EQ(Crc32(zeros.data(), 3), 0xFF41D912u);
}

}  // namespace
}  // namespace tatitati
