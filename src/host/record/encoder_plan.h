#pragma once

#include <cstdint>
#include <string>

namespace tatitati {

// How a recording's encoding is spread over the machine: encoders at once, each on its own
// part of the stream, and each one's threads. Chosen from what the machine gives this process
// (processors and memory) and what one encoder of the kind costs at the recording's size.

inline constexpr int64_t kMegabyte = 1'000'000;

// The memory a recording may take, all of it (the program, FFmpeg's libraries, the encoders at
// work and the frames waiting for them): the smaller of 600 MB and 5 % of the memory this
// process may use.
inline constexpr int64_t kMostRecordingBytes = 600 * kMegabyte;
int64_t RecordingBudget(int64_t usable_memory);

// What one encoder of a kind keeps busy and holds, at the recording's size.
struct EncoderCosts {
  int threads = 1;         // an encoder's own threads, when the processors hold two encoders
  int useful_threads = 0;  // the most an encoder keeps busy (0: no limit)
  int most_encoders = 1;   // encoders at once, each with its part in memory
  int64_t first_thread_bytes = 0;  // an open encoder with one thread
  int64_t more_thread_bytes = 0;   // each further thread
  int64_t part_bytes = 0;          // one part's frames, waiting or being made
  int64_t base_bytes = 0;          // the program and FFmpeg's libraries, before any encoder
  // Threads that share each frame's work by slices of rows (x264's slice threads) rather than
  // each taking a frame of its own: the most that pay (0: the kind has none), and what each
  // holds. They keep the processors busy where the budget holds too few encoders.
  int slice_threads = 0;
  int64_t slice_thread_bytes = 0;
  // The frames an encoder looks ahead (0: it cannot be told), the fewest it may be told, and
  // what each frame held for it costs (x264's lookahead): where the budget holds no encoder of
  // one thread, a shorter lookahead makes room for one.
  int lookahead = 0;
  int least_lookahead = 0;
  int64_t lookahead_frame_bytes = 0;
  // The address space an encoder of one thread, and each further thread, map beyond what they
  // hold (the threads' stacks, buffers mapped whole and filled in part): counted against an
  // address-space limit (ulimit -v) only.
  int64_t encoder_reserve_bytes = 0;
  int64_t thread_reserve_bytes = 0;
};

struct EncoderPlan {
  int encoders = 1;
  int threads = 1;      // each encoder's
  bool sliced = false;  // its threads share each frame (EncoderCosts::slice_threads)
  int lookahead = -1;   // the frames each looks ahead; -1: its kind's own
  friend bool operator==(const EncoderPlan&, const EncoderPlan&) = default;
};

// The memory a plan takes, by the costs: its encoders at work, one part more waiting and one
// being gathered, and the program.
int64_t PlanBytes(const EncoderCosts& costs, const EncoderPlan& plan);
// The address space it takes beyond what is mapped before the first encoder opens.
int64_t PlanAddressSpace(const EncoderCosts& costs, const EncoderPlan& plan);

// One encoder a processor, up to four, before any encoder takes more threads (up to its kind's
// threads); then as many encoders as the processors keep busy and the budget holds, no more
// than there are parts (at least one), and each with the processors left over as threads of
// its own, while they fit the budget (or cost nothing, as FFV1's slice threads) and up to
// those it keeps busy. Where that leaves processors idle and the kind has slice threads that
// fit, each encoder takes those instead. Where even one encoder of one thread is more than the
// budget, its lookahead is as long as the budget holds, down to the kind's least, and it takes
// the threads that cost it little (each under a fiftieth of it), as the processors keep busy.
// `cpus` is what this process may use, or the total of threads the user asked for.
EncoderPlan PlanEncoders(const EncoderCosts& costs, int cpus, int64_t budget, int64_t parts);

// What this process may use: the processors it may run on, within its cgroup's quota; the
// memory of its cgroup's limit (memory.max, the tightest on the way to the root), else the
// machine's physical memory.
int UsableCpus();
int64_t UsableMemory();

// The most a recording may take now, and what sets it: the room left under the address-space
// limit (ulimit -v, against the address space mapped now), under the cgroup's memory limit,
// or in the machine's memory (what it has available, with what this process holds already).
struct MemoryRoom {
  int64_t resident = INT64_MAX;       // memory the plan may hold (PlanBytes), all of it
  int64_t address_space = INT64_MAX;  // address space it may map beyond what is mapped now
  std::string resident_limit;         // what sets `resident`, e.g. "the machine's available memory"
};
MemoryRoom RoomNow();

// Whether a plan fits the room, and the largest number of threads in all (1 to `most`) whose
// plan, spread as PlanEncoders spreads them, fits it (0: not even one).
bool PlanFits(const EncoderCosts& costs, const EncoderPlan& plan, const MemoryRoom& room);
int MostThreadsThatFit(const EncoderCosts& costs, int most, int64_t parts, const MemoryRoom& room);

}  // namespace tatitati
