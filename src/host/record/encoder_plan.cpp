#include "host/record/encoder_plan.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace tatitati {

int64_t RecordingBudget(int64_t usable_memory) {
  return std::min(kMostRecordingBytes, usable_memory / 20);
}

namespace {

// Encoders of one thread keep more processors busy than fewer encoders of more threads (an
// encoder's start and end run on one thread; x264's and libvpx's threads share each frame):
// up to this many encoders come before a second thread for each.
constexpr int kEncodersFirst = 4;
// A thread that costs its encoder less than this share of what the encoder holds is slight.
constexpr int kSlightShare = 50;

int64_t EncoderBytes(const EncoderCosts& c, const EncoderPlan& plan) {
  const int64_t each = plan.sliced ? c.slice_thread_bytes : c.more_thread_bytes;
  const int64_t shorter = plan.lookahead < 0 ? 0 : c.lookahead - plan.lookahead;
  return c.first_thread_bytes - shorter * c.lookahead_frame_bytes + each * (plan.threads - 1) +
         c.part_bytes;
}

}  // namespace

int64_t PlanBytes(const EncoderCosts& c, const EncoderPlan& plan) {
  return c.base_bytes + 2 * c.part_bytes + plan.encoders * EncoderBytes(c, plan);
}

int64_t PlanAddressSpace(const EncoderCosts& c, const EncoderPlan& plan) {
  return PlanBytes(c, plan) - c.base_bytes +
         plan.encoders * (c.encoder_reserve_bytes + c.thread_reserve_bytes * (plan.threads - 1));
}

EncoderPlan PlanEncoders(const EncoderCosts& c, int cpus, int64_t budget, int64_t parts) {
  cpus = std::max(1, cpus);
  EncoderPlan p;
  if (c.lookahead > c.least_lookahead && PlanBytes(c, p) > budget) {
    // Room for one encoder with the slice threads that the processors keep busy, if a
    // lookahead allows it; else for one of one thread.
    EncoderPlan s{1, std::clamp(cpus, 1, std::max(1, c.slice_threads)), c.slice_threads > 1,
                  c.lookahead};
    while (s.lookahead > c.least_lookahead && PlanBytes(c, s) > budget) --s.lookahead;
    p.lookahead = s.lookahead;
  }
  p.threads = std::clamp(cpus / kEncodersFirst, 1, std::max(1, c.threads));
  p.encoders = std::clamp(cpus / p.threads, 1, std::max(1, c.most_encoders));
  p.encoders = static_cast<int>(std::clamp<int64_t>(parts, 1, p.encoders));
  while (p.encoders > 1 && PlanBytes(c, p) > budget) --p.encoders;
  int most_threads = std::max(p.threads, cpus / p.encoders);
  if (c.useful_threads > 0) most_threads = std::min(most_threads, c.useful_threads);
  const auto bytes = [&](int threads) {
    return PlanBytes(c, {.encoders = p.encoders, .threads = threads, .lookahead = p.lookahead});
  };
  while (p.threads < most_threads &&
         (bytes(p.threads + 1) <= budget || bytes(p.threads + 1) == bytes(p.threads)))
    ++p.threads;
  while (p.threads > 1 && bytes(p.threads) > budget && bytes(p.threads) > bytes(p.threads - 1))
    --p.threads;
  // Slice threads for the processors the frames' threads leave idle, as many as fit.
  if (c.slice_threads > 1) {
    EncoderPlan s{p.encoders, std::min(c.slice_threads, cpus / p.encoders), true, p.lookahead};
    while (s.threads > p.threads && PlanBytes(c, s) > budget) --s.threads;
    if (s.threads > p.threads) p = s;
  }
  // Where not even one encoder of one thread fits, the recording goes over the budget by what
  // that encoder must take (and says so); threads that cost it little (libvpx's at 3200 x 2400:
  // 6 MB each beside 600 MB) still keep the processors busy.
  if (p.encoders == 1 && PlanBytes(c, {.lookahead = p.lookahead}) > budget) {
    const int64_t slight = c.first_thread_bytes / kSlightShare;
    const int slices = std::clamp(cpus, 1, std::max(1, c.slice_threads));
    if (c.slice_threads > 1 && c.slice_thread_bytes <= slight && slices > p.threads)
      p = {1, slices, true, p.lookahead};
    else if (!p.sliced && c.more_thread_bytes <= slight)
      p.threads = std::max(p.threads, most_threads);
  }
  return p;
}

bool PlanFits(const EncoderCosts& c, const EncoderPlan& plan, const MemoryRoom& room) {
  return PlanBytes(c, plan) <= room.resident && PlanAddressSpace(c, plan) <= room.address_space;
}

int MostThreadsThatFit(const EncoderCosts& c, int most, int64_t parts, const MemoryRoom& room) {
  for (int n = most; n >= 1; --n)
    if (PlanFits(c, PlanEncoders(c, n, INT64_MAX, parts), room)) return n;
  return 0;
}

namespace {

// The first word of a file, or nothing.
std::string FirstWord(const std::string& path) {
  std::ifstream in(path);
  std::string word;
  in >> word;
  return word;
}

// A limit in bytes (or a count) as a cgroup file gives it; 0 when there is none ("max", -1,
// or no file).
int64_t LimitOf(const std::string& word) {
  if (word.empty() || word == "max") return 0;
  char* end = nullptr;
  const long long value = std::strtoll(word.c_str(), &end, 10);
  return end && *end == '\0' && value > 0 ? value : 0;
}

// This process's cgroup for a controller ("" for the unified hierarchy), from /proc/self/cgroup.
std::string CgroupOf(const std::string& controller) {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    const auto first = line.find(':');
    const auto second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string list = line.substr(first + 1, second - first - 1);
    const bool match = controller.empty()
                           ? line.compare(0, first, "0") == 0 && list.empty()
                           : ("," + list + ",").find("," + controller + ",") != std::string::npos;
    if (match) return line.substr(second + 1);
  }
  return "";
}

// The tightest limit in `file` from the cgroup `group` under `root` up to the root (a
// container sees its own cgroup at the root).
int64_t TightestLimit(const std::string& root, std::string group, const std::string& file) {
  int64_t tightest = 0;
  for (;;) {
    const int64_t limit = LimitOf(FirstWord(root + group + "/" + file));
    if (limit > 0 && (tightest == 0 || limit < tightest)) tightest = limit;
    const auto slash = group.find_last_of('/');
    if (group.empty() || group == "/" || slash == std::string::npos) break;
    group.erase(slash);
  }
  return tightest;
}

}  // namespace

int UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int cpus = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  // A quota of processor time: "QUOTA PERIOD" in cgroup v2's cpu.max.
  std::ifstream in("/sys/fs/cgroup/cpu.max");
  std::string quota;
  long long period = 0;
  if (in >> quota >> period && quota != "max" && period > 0) {
    const long long q = std::atoll(quota.c_str());
    if (q > 0)
      cpus = std::min<int>(cpus, static_cast<int>(std::max(1LL, (q + period - 1) / period)));
  }
  return std::max(1, cpus);
}

int64_t UsableMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGE_SIZE);
  int64_t memory = pages > 0 && page > 0 ? int64_t{pages} * page : 0;
  const int64_t limits[] = {
      TightestLimit("/sys/fs/cgroup", CgroupOf(""), "memory.max"),
      TightestLimit("/sys/fs/cgroup/memory", CgroupOf("memory"), "memory.limit_in_bytes")};
  for (const int64_t limit : limits)
    if (limit > 0 && (memory == 0 || limit < memory)) memory = limit;
  // Without any figure, the budget of a small machine's.
  return memory > 0 ? memory : 4'000 * kMegabyte;
}

namespace {

// A figure of /proc/self/status or /proc/meminfo ("VmSize:  1234 kB"), in bytes; 0 if none.
int64_t KilobytesLine(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string name;
  int64_t kilobytes = 0;
  while (in >> name) {
    if (name == key) return in >> kilobytes ? kilobytes * 1024 : 0;
    in.ignore(INT64_MAX, '\n');
  }
  return 0;
}

// The least room left under the cgroup's memory limits, from `group` up to the root
// (memory.max less memory.current); INT64_MAX without a limit.
int64_t CgroupRoom(std::string group) {
  const std::string root = "/sys/fs/cgroup";
  int64_t room = INT64_MAX;
  for (;;) {
    const int64_t limit = LimitOf(FirstWord(root + group + "/memory.max"));
    if (limit > 0)
      room = std::min(
          room, std::max<int64_t>(0, limit - LimitOf(FirstWord(root + group + "/memory.current"))));
    const auto slash = group.find_last_of('/');
    if (group.empty() || group == "/" || slash == std::string::npos) break;
    group.erase(slash);
  }
  return room;
}

}  // namespace

MemoryRoom RoomNow() {
  MemoryRoom room;
  const int64_t held = KilobytesLine("/proc/self/status", "VmRSS:");
  const int64_t available = KilobytesLine("/proc/meminfo", "MemAvailable:");
  room.resident = available > 0 ? available + held : INT64_MAX;
  room.resident_limit = "the machine's available memory";
  const int64_t cgroup = CgroupRoom(CgroupOf(""));
  if (cgroup != INT64_MAX && cgroup + held < room.resident) {
    room.resident = cgroup + held;
    room.resident_limit = "the cgroup's memory limit";
  }
  room.address_space = INT64_MAX;
  struct rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const int64_t mapped = KilobytesLine("/proc/self/status", "VmSize:");
    room.address_space = std::max<int64_t>(0, static_cast<int64_t>(limit.rlim_cur) - mapped);
  }
  return room;
}

}  // namespace tatitati
