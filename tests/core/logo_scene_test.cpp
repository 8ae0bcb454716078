#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "intro/asset_block.h"
#include "machine/crc32.h"
#include "test_support.h"

namespace tatitati {
namespace {

using testing::Lines;
using testing::MakeMachine;
using testing::StringOutput;

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kBlue = {0, 0, 42};
constexpr Rgb kGreen = {0, 42, 0};
constexpr uint8_t kMarker = 0x5A;  // in video memory beyond the screen, which the scene leaves

// What one displayed frame showed, in brief.
struct Shown {
  Ticks time;
  uint32_t indices;  // CRC-32 of the 64,000 indices
  std::array<uint8_t, kPaletteBytes> palette;
  std::set<Rgb> colours;  // every colour on the screen
};

struct Recorder final : FrameSink {
  bool recording = false;
  std::vector<Shown> frames;
  void ShowFrame(const Frame& frame) override {
    if (!recording) return;
    Shown shown{frame.time, Crc32(frame.indices, kScreenBytes), {}, {}};
    std::copy_n(frame.palette, kPaletteBytes, shown.palette.begin());
    std::array<bool, 256> used{};
    for (int i = 0; i < kScreenBytes; ++i) used[frame.indices[i]] = true;
    for (int i = 0; i < 256; ++i)
      if (used[i])
        shown.colours.insert(
            {frame.palette[3 * i], frame.palette[3 * i + 1], frame.palette[3 * i + 2]});
    frames.push_back(shown);
  }
};

// The logo scene as the program reaches it: a cleared screen with the warp's palette loaded.
struct LogoRun {
  std::unique_ptr<Machine> pc;
  Recorder recorder;
  std::vector<std::string> lines;
  Ticks start = 0;

  const uint8_t* screen() const { return pc->Memory(VideoMemory); }
  const uint8_t* asset() const { return pc->Memory(AssetBlock); }
  Rgb Colour(int index) const {
    const uint8_t* p = pc->palette() + 3 * index;
    return {p[0], p[1], p[2]};
  }
};

std::unique_ptr<LogoRun> RunLogo(const Profile& profile = DefaultProfile()) {
  auto run = std::make_unique<LogoRun>();
  StringOutput out;
  Trace trace(out);
  run->pc = MakeMachine(profile);
  Demo demo(*run->pc);
  demo.SetVideoMode(0x13);
  demo.SetPaletteBlock(WarpPalette);
  demo.ClearScreen(VideoMemory);
  std::fill(run->pc->Memory(VideoMemory) + kScreenBytes,
            run->pc->Memory(VideoMemory) + kSegmentBytes, kMarker);
  run->pc->SetFrameSink(&run->recorder);
  run->pc->SetTrace(&trace);
  run->start = run->pc->now();
  run->recorder.recording = true;
  demo.LogoScene();
  trace.Flush();
  run->lines = Lines(out.text);
  return run;
}

std::string Call(const std::string& line) {
  std::string call = "{";
  call.append(line, line.find("\"op\""));
  return call;
}

std::string SetColourCall(int index, Rgb c) {
  return "{\"op\":\"SetColour\",\"index\":" + std::to_string(index) +
         ",\"r\":" + std::to_string(c[0]) + ",\"g\":" + std::to_string(c[1]) +
         ",\"b\":" + std::to_string(c[2]) + "}";
}

TEST(LogoScene, CallsItsStepsInOrder) {
  const auto run = RunLogo();
  std::vector<std::string> expected = {SetColourCall(0, kBlue), SetColourCall(1, kBlue),
                                       SetColourCall(2, kGreen)};
  for (int r = 0; r <= 49; ++r) {
    expected.push_back(
        "{\"op\":\"MoveBytes\",\"from\":\"asset:" + std::to_string(LogoPicture.offset + 47 * r) +
        "\",\"to\":\"video:" + std::to_string((150 + r) * 320 + 240) + "\",\"count\":47}");
  }
  for (int cycle = 0; cycle < 6; ++cycle) {
    expected.push_back(SetColourCall(2, kGreen));
    expected.push_back("{\"op\":\"DelayMs\",\"ms\":1000}");
    expected.push_back(SetColourCall(2, kBlue));
    expected.push_back("{\"op\":\"DelayMs\",\"ms\":1000}");
  }
  std::vector<std::string> calls;
  for (const std::string& line : run->lines) calls.push_back(Call(line));
  EXPECT_EQ(calls, expected);
}

// A PC on which only port writes take time, a whole frame each: a frame is shown during every
// write, so the frames show the screen between the scene's first steps.
const Profile& PortClock() {
  static const Profile profile = [] {
    Profile p = testing::Instant();
    p.name = "port-clock";
    p.cost[static_cast<std::size_t>(Work::PortWrite)] = kFramePeriod;
    return p;
  }();
  return profile;
}

TEST(LogoScene, AfterItsFirstThreeColoursTheWholeScreenIsBlue) {
  const auto run = RunLogo(PortClock());
  // The twelfth port write ends step 1; the frame shown during it is the last one before step 2.
  const Ticks step_one_done = run->start + 12 * kFramePeriod;
  const Shown* last = nullptr;
  for (const Shown& shown : run->recorder.frames)
    if (shown.time < step_one_done) last = &shown;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->colours, std::set<Rgb>{kBlue});
}

TEST(LogoScene, CopiesTheLogoToTheLowerRightOnceAndNothingElse) {
  const auto run = RunLogo();
  const uint8_t* logo = run->asset() + LogoPicture.offset;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= 240 && x <= 286 && y >= 150;
      ASSERT_EQ(run->screen()[320 * y + x], inside ? logo[47 * (y - 150) + x - 240] : 0)
          << x << ", " << y;
    }
  }
  // The logo's bottom five rows are its ground alone.
  for (int y = 195; y <= 199; ++y)
    for (int x = 240; x <= 286; ++x) ASSERT_EQ(run->screen()[320 * y + x], 1) << x << ", " << y;
  EXPECT_TRUE(std::all_of(run->screen() + kScreenBytes, run->screen() + kSegmentBytes,
                          [](uint8_t b) { return b == kMarker; }));
}

// Once the logo is on the screen, frames differ only in palette entry 2, which shows the
// lettering green and then blue, six times over.
TEST(LogoScene, BlinksByPaletteEntryTwoAlone) {
  const auto run = RunLogo();
  std::vector<const Shown*> blinking;
  for (const Shown& shown : run->recorder.frames)
    if (shown.colours.size() > 1 || !blinking.empty()) blinking.push_back(&shown);
  ASSERT_GE(blinking.size(), 12u * 70);

  const uint8_t* warp_palette = run->asset() + WarpPalette.offset;
  int greens = 0;
  Rgb previous = kBlue;
  for (const Shown* shown : blinking) {
    ASSERT_EQ(shown->indices, blinking.front()->indices);
    for (int i = 9; i < kPaletteBytes; ++i) ASSERT_EQ(shown->palette[i], warp_palette[i]) << i;
    for (int i = 0; i < 6; ++i) ASSERT_EQ(shown->palette[i], i % 3 == 2 ? 42 : 0) << i;
    const Rgb entry2 = {shown->palette[6], shown->palette[7], shown->palette[8]};
    ASSERT_TRUE(entry2 == kGreen || entry2 == kBlue);
    if (entry2 == kGreen && previous == kBlue) ++greens;
    previous = entry2;
  }
  EXPECT_EQ(greens, 6);
}

TEST(LogoScene, EndsOnOneEvenBlue) {
  const auto run = RunLogo();
  std::set<Rgb> colours;
  for (int i = 0; i < kScreenBytes; ++i) colours.insert(run->Colour(run->screen()[i]));
  EXPECT_EQ(colours, std::set<Rgb>{kBlue});
}

}  // namespace
}  // namespace tatitati
