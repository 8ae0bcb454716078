#include "host/record/encoder_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_program.h"

namespace tatitati {
namespace {

// H.264 at 960 x 720 and FFV1 at 320 x 200, as the encoder module counts them.
EncoderCosts H264() {
  EncoderCosts c;
  c.threads = 3;
  c.most_encoders = 4;
  c.first_thread_bytes = 80 * 691'200;
  c.more_thread_bytes = 14 * 691'200;
  c.part_bytes = 140 * 64'768;
  c.base_bytes = 40 * kMegabyte;
  return c;
}

// H.264 at 3200 x 2400: one encoder of one thread is most of the budget, and x264's slice
// threads share its frames.
EncoderCosts BigH264() {
  EncoderCosts c = H264();
  c.first_thread_bytes = 60 * 7'680'000;
  c.more_thread_bytes = 14 * 7'680'000;
  c.slice_threads = 8;
  c.slice_thread_bytes = 1 * 7'680'000;
  return c;
}

// x264 at 3200 x 2400 as the module counts it: one encoder of one thread is more than the
// budget, unless it looks fewer frames ahead.
EncoderCosts HugeH264() {
  EncoderCosts c = BigH264();
  c.first_thread_bytes = 80 * 7'680'000;
  c.lookahead = 10;
  c.least_lookahead = 3;
  c.lookahead_frame_bytes = 3 * 7'680'000;
  return c;
}

// VP9 at 3200 x 2400: one encoder of one thread is more than the budget, and each further
// thread holds little beside it.
EncoderCosts HugeVp9() {
  EncoderCosts c = H264();
  c.first_thread_bytes = 78 * 7'680'000 + 12 * kMegabyte;
  c.more_thread_bytes = 8 * kMegabyte;
  return c;
}

EncoderCosts Ffv1() {
  EncoderCosts c;
  c.threads = 1;
  c.useful_threads = 4;  // one a slice
  c.most_encoders = 8;
  c.first_thread_bytes = 170 * 64'000;
  c.more_thread_bytes = 0;  // slice threads share their encoder's buffers
  c.part_bytes = 35 * 64'768;
  c.base_bytes = 40 * kMegabyte;
  return c;
}

TEST(EncoderPlan, SpreadsForTheProcessorsWithinTheBudget) {
  struct Case {
    const char* name;
    EncoderCosts costs;
    int cpus;
    int64_t budget_mb;
    int64_t parts;
    EncoderPlan want;
  };
  const Case cases[] = {
      {"one processor", H264(), 1, 600, 30, {1, 1}},
      {"two: an encoder each", H264(), 2, 600, 30, {2, 1}},
      {"four: an encoder each", H264(), 4, 600, 30, {4, 1}},
      {"eight: four of two", H264(), 8, 600, 30, {4, 2}},
      {"fifteen: four of three", H264(), 15, 600, 30, {4, 3}},
      {"fifteen in 400 MB", H264(), 15, 400, 30, {4, 3}},
      {"thirty-two: threads while they fit", H264(), 32, 600, 30, {4, 8}},
      {"a budget for three", H264(), 4, 300, 30, {3, 1}},
      {"a budget for none: one of one", H264(), 4, 100, 30, {1, 1}},
      {"one part takes the threads of the rest", H264(), 15, 600, 1, {1, 15}},
      {"two parts on four", H264(), 4, 600, 2, {2, 2}},
      {"ffv1 on fifteen", Ffv1(), 15, 600, 30, {8, 1}},
      {"ffv1 on two", Ffv1(), 2, 600, 30, {2, 1}},
      {"ffv1's one part: a thread a slice", Ffv1(), 15, 600, 1, {1, 4}},
      {"ffv1's slice threads cost nothing", Ffv1(), 15, 10, 1, {1, 4}},
      {"at 4k one encoder takes slice threads", BigH264(), 15, 600, 30, {1, 8, true}},
      {"at 4k on four processors", BigH264(), 4, 600, 30, {1, 4, true}},
      {"at 4k slices as the budget holds", BigH264(), 15, 570, 30, {1, 6, true}},
      {"at 4k fewer encoders before fewer threads", BigH264(), 15, 1200, 30, {1, 8, true}},
      {"at 4k a budget for two on four", BigH264(), 4, 1200, 30, {2, 2, true}},
      {"at 4k frames' threads where they fit", BigH264(), 15, 4000, 30, {4, 3}},
      {"at 4k on one processor", BigH264(), 1, 600, 30, {1, 1}},
      {"a shorter lookahead makes room for slices", HugeH264(), 15, 600, 30, {1, 8, true, 4}},
      {"on four a lookahead for four slices", HugeH264(), 4, 600, 30, {1, 4, true, 5}},
      {"on one a lookahead for one", HugeH264(), 1, 600, 30, {1, 1, false, 6}},
      {"a lookahead as short as it goes, and slices", HugeH264(), 15, 450, 30, {1, 8, true, 3}},
      {"a lookahead as short as it goes on one", HugeH264(), 1, 450, 30, {1, 1, false, 3}},
      {"room for its own lookahead", HugeH264(), 15, 4000, 30, {4, 3}},
      {"over the budget, threads that cost little", HugeVp9(), 15, 600, 30, {1, 15}},
      {"over the budget on four", HugeVp9(), 4, 600, 30, {1, 4}},
      {"over the budget, no dearer threads", H264(), 15, 100, 30, {1, 1}},
      {"vp9 within its budget", HugeVp9(), 15, 4000, 30, {4, 3}},
  };
  for (const Case& c : cases) {
    const EncoderPlan plan = PlanEncoders(c.costs, c.cpus, c.budget_mb * kMegabyte, c.parts);
    EXPECT_EQ(plan.encoders, c.want.encoders) << c.name;
    EXPECT_EQ(plan.threads, c.want.threads) << c.name;
    EXPECT_EQ(plan.sliced, c.want.sliced) << c.name;
    EXPECT_EQ(plan.lookahead, c.want.lookahead) << c.name;
    // A plan of more than one encoder and thread is one the budget holds, or one encoder that
    // is over it alone, with threads that cost it under a fiftieth each.
    const int64_t one = PlanBytes(c.costs, {.lookahead = plan.lookahead});
    if (plan.encoders > 1 || PlanBytes(c.costs, plan) > one) {
      if (plan.encoders > 1 || one <= c.budget_mb * kMegabyte) {
        EXPECT_LE(PlanBytes(c.costs, plan), c.budget_mb * kMegabyte) << c.name;
      } else {
        EXPECT_LE((PlanBytes(c.costs, plan) - one) / (plan.threads - 1),
                  c.costs.first_thread_bytes / 50)
            << c.name;
      }
    }
  }
}

// A plan fits the room there is in memory and in address space, and the threads that fit are
// the most whose plan fits.
TEST(EncoderPlan, FitsTheRoomInMemoryAndAddressSpace) {
  EncoderCosts c = H264();
  c.encoder_reserve_bytes = 100 * kMegabyte;
  c.thread_reserve_bytes = 50 * kMegabyte;
  const EncoderPlan one{1, 1}, four{4, 1}, twelve{4, 3};
  struct Case {
    const char* name;
    int64_t resident_mb, address_mb;
    bool one, four, twelve;
    int most;  // of 15
  };
  const Case cases[] = {
      {"no limit", INT64_MAX / kMegabyte, INT64_MAX / kMegabyte, true, true, true, 15},
      {"memory for one", 130, INT64_MAX / kMegabyte, true, false, false, 1},
      {"memory for none", 100, INT64_MAX / kMegabyte, false, false, false, 0},
      {"address space for one", 10'000, 200, true, false, false, 1},
      {"address space for four of one", 10'000, 700, true, true, false, 7},
      {"address space for all", 10'000, 1'200, true, true, true, 15},
  };
  for (const Case& k : cases) {
    const MemoryRoom room{.resident = k.resident_mb * kMegabyte,
                          .address_space = k.address_mb * kMegabyte,
                          .resident_limit = "a limit"};
    EXPECT_EQ(PlanFits(c, one, room), k.one) << k.name;
    EXPECT_EQ(PlanFits(c, four, room), k.four) << k.name;
    EXPECT_EQ(PlanFits(c, twelve, room), k.twelve) << k.name;
    EXPECT_EQ(MostThreadsThatFit(c, 15, 30, room), k.most) << k.name;
  }
  // What each plan maps: its memory beyond the program's, and the reserves.
  EXPECT_EQ(PlanAddressSpace(c, one), PlanBytes(c, one) - c.base_bytes + 100 * kMegabyte);
  EXPECT_EQ(PlanAddressSpace(c, twelve),
            PlanBytes(c, twelve) - c.base_bytes + 4 * (100 + 2 * 50) * kMegabyte);
  const MemoryRoom now = RoomNow();
  EXPECT_GT(now.resident, 0);
  EXPECT_GT(now.address_space, 0);
  EXPECT_FALSE(now.resident_limit.empty());
}

TEST(EncoderPlan, TheBudgetIsTheSmallerOf600MbAndATwentiethOfMemory) {
  EXPECT_EQ(RecordingBudget(int64_t{24} << 30), 600 * kMegabyte);
  EXPECT_EQ(RecordingBudget(8'000 * kMegabyte), 400 * kMegabyte);
  EXPECT_EQ(RecordingBudget(2'000 * kMegabyte), 100 * kMegabyte);
  EXPECT_GT(UsableMemory(), 0);
  EXPECT_GE(UsableCpus(), 1);
}

// The frames of a video as ffmpeg decodes them, one checksum a frame.
std::string FrameChecksums(const std::string& path) {
  return testing::RunCommand("ffmpeg -v error -i '" + path + "' -f framemd5 - 2>&1").out;
}

// However many threads encode it, a lossless recording holds the same frames, and the program
// says how it spreads them and what they take; --threads goes only with a video, and only from
// 1 to 64.
TEST(EncoderPlan, ThreadsByHandMakeTheSameLosslessFramesAndAreCheckedFirst) {
  const std::string base = ::testing::TempDir() + "encoder_plan";
  const std::string span = " --from warp --to 13 --force";
  struct Spread {
    const char* threads;
    const char* says;
  };
  const Spread spreads[] = {{"1", "--threads 1: up to 1 encoder of 1 thread at once, about "},
                            {"7", "--threads 7: up to 7 encoders of 1 thread at once, about "}};
  std::string files[2];
  int k = 0;
  for (const Spread& s : spreads) {
    files[k] = base + "-" + s.threads + ".mkv";
    const auto r = testing::RunProgram("--record '" + files[k] + "' --threads " + s.threads + span);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find(s.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" MB\n"), std::string::npos) << r.out;
    ++k;
  }
  const std::string one = FrameChecksums(files[0]);
  EXPECT_NE(one.find(" 256000, "), std::string::npos) << one;  // frames of 320 x 200 x 4 bytes
  EXPECT_EQ(one, FrameChecksums(files[1]));
  for (const std::string& f : files) std::filesystem::remove(f);

  struct Case {
    const char* args;
    const char* says;
  };
  const Case refused[] = {
      {".gif --threads 2", "--threads: only a video"},
      {".png --threads 2", "--threads: only a video"},
      {".mp4 --threads 0", "'0' is not a whole number from 1 to 64"},
      {".webm --threads 65", "'65' is not a whole number from 1 to 64"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.args);
    std::string args = c.args;
    const std::string file = base + args.substr(0, args.find(' '));
    const auto r = testing::RunProgram("--record '" + file + "'" + args.substr(args.find(' ')));
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(file)) << "something ran";
  }
}

}  // namespace
}  // namespace tatitati
