/*
 * Answers which call made each pixel and palette entry of a frame, by running the intro again from
 * its start with a trace and a call ledger. During that run a frame sink copies the ledger's state
 * at the wanted retrace, while a trace output keeps the trace's bytes. InspectFrame then indexes
 * those bytes by line, so that line numbers from the ledger can be looked up as text. The
 * explaining functions read only the finished FrameProvenance and run nothing.
 */
#include "run/provenance.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "intro/demo.h"
#include "run/colour.h"
#include "run/intro_run.h"
#include "run/time_point.h"

namespace tatitati {
namespace {

// Keeps the trace in memory as the pieces it comes in, and hands it on to another output too if
// there is one.
class KeptTrace final : public TraceOutput {
 public:
  KeptTrace(std::vector<std::string>& pieces, TraceOutput* also) : pieces_(pieces), also_(also) {}
  void Write(std::string_view bytes) override {
    // Copies the bytes, since the view is only good for this call. The vector is held by reference
    // and must outlive this object.
    pieces_.emplace_back(bytes);
    if (also_) also_->Write(bytes);
  }

 private:
  std::vector<std::string>& pieces_;
  TraceOutput* also_;
};

// Takes the frame asked for with the ledger as it stands, then ends the run at the first
// retrace by which the call in progress has written its line (unless the whole run is wanted).
class FrameTaker final : public FrameSink, public SceneListener {
 public:
  FrameTaker(FrameProvenance& out, const CallLedger& ledger, const Trace& trace, int64_t frame,
             bool whole_run)
      : out_(out), ledger_(ledger), trace_(trace), frame_(frame), whole_run_(whole_run) {}

  void ShowFrame(const Frame& frame) override {
    // The line count is read once, so the tests, Take and the count kept for the next retrace
    // agree. The two branches exclude each other, so the run goes on past the retrace that was
    // taken.
    const uint32_t lines = trace_.lines();
    if (!taken_ && frame.number >= frame_) {
      Take(frame, lines);
    } else if (taken_ && !whole_run_ && lines >= needed_) {
      throw RunStopped{frame.time};
    }
    // Set after Take, which still needs the count of the retrace before.
    lines_at_retrace_ = lines;
  }
  void SceneStarted(Scene scene, Ticks time) override {
    // A whole run goes on after the frame is taken. Later scenes are left out, so the frame's
    // description knows only those started by then.
    if (!taken_) out_.scene_starts[static_cast<int>(scene)] = time;
  }
  bool taken() const { return taken_; }

 private:
  void Take(const Frame& frame, uint32_t lines) {
    taken_ = true;
    // The ledger can already name the next line, that of a call still running. With 5610 lines
    // written, the run must reach 5611 before that call can be quoted.
    needed_ = lines + 1;
    out_.frame = frame.number;
    out_.time = frame.time;
    // Everything is copied here because the ledger goes on changing while the run waits for the
    // needed line.
    std::copy_n(frame.indices, kScreenBytes, out_.indices.begin());
    std::copy_n(frame.palette, kPaletteBytes, out_.palette.begin());
    const auto& video = ledger_.writer[static_cast<int>(Segment::Video)];
    std::copy_n(video.begin(), kScreenBytes, out_.writer.begin());
    std::copy_n(ledger_.read_from.begin(), kScreenBytes, out_.read_from.begin());
    // The warp buffer's writers as they stand serve for the reads made since its last write.
    const auto& warp = ledger_.writer[static_cast<int>(Segment::Warp)];
    const uint32_t warp_written = ledger_.last_write[static_cast<int>(Segment::Warp)];
    for (int i = 0; i < kScreenBytes; ++i) {
      const bool direct = (out_.writer[i] & CallLedger::kDirect) != 0;
      const bool read_since = (out_.writer[i] & ~CallLedger::kDirect) >= warp_written;
      out_.read_writer[i] = direct && read_since ? warp[out_.read_from[i]] : 0;
    }
    out_.setter = ledger_.setter;
    // With 5600 lines at the previous retrace and 5610 now, the frame's calls are 5601 to 5610.
    // With no new line, first_line is one more than last_line, which makes an empty range.
    out_.first_line = lines_at_retrace_ + 1;
    out_.last_line = lines;
  }

  FrameProvenance& out_;
  const CallLedger& ledger_;
  const Trace& trace_;
  int64_t frame_;
  bool whole_run_;
  bool taken_ = false;
  uint32_t needed_ = 0;
  uint32_t lines_at_retrace_ = 0;
};

template <typename... Args>
std::string Printed(const char* format, Args... args) {
  char buffer[160];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  // snprintf returns the length the full text would have, or a negative number on failure. The
  // clamp keeps the length within the 159 characters the buffer can hold, so longer text is cut.
  return std::string(buffer, static_cast<std::size_t>(std::clamp(n, 0, int{sizeof buffer} - 1)));
}

// "DAC 21,42,63 (6-bit), colour #55aaff" for palette entry `index`.
std::string Colour(const FrameProvenance& f, int index) {
  const uint8_t* c = f.palette.data() + 3 * index;
  return Printed("DAC %d,%d,%d (6-bit), colour #%02x%02x%02x", c[0], c[1], c[2],
                 WidenComponent(c[0]), WidenComponent(c[1]), WidenComponent(c[2]));
}

// The virtual time a trace line gives ("t", whole microseconds), as a clock.
std::string LineTime(std::string_view line) {
  constexpr std::string_view kKey = "{\"t\":";
  // Stays 0 if the line lacks the key or no number follows it, so the clock then reads 0:00.000.
  int64_t us = 0;
  if (line.substr(0, kKey.size()) == kKey)
    std::from_chars(line.data() + kKey.size(), line.data() + line.size(), us);
  return FormatClock(FromMicroseconds(us));
}

// "line 57310, 0:53.542: {...}", or what stands for no call. A call whose line comes after the
// frame's was still in progress at the retrace (its time is when it returned).
std::string Cause(const FrameProvenance& f, uint32_t number, const char* none) {
  // The number must come without kDirect; callers strip the flag first. The trace line is appended
  // outside Printed, whose buffer would cut a long one.
  if (number == 0) return none;
  const std::string_view line = f.TraceLine(number);
  return Printed("line %u, %s%s: ", number, LineTime(line).c_str(),
                 number > f.last_line ? ", in progress at the retrace" : "") +
         std::string(line);
}

std::string FrameHeading(const FrameProvenance& f) {
  return Printed("frame %lld, %s", static_cast<long long>(f.frame),
                 DescribeRunTime(f.time, f.scene_starts).c_str());
}

}  // namespace

// The view points into trace_pieces, so it is valid only while this object lives and its pieces
// are unchanged.
std::string_view FrameProvenance::TraceLine(uint32_t number) const {
  if (number == 0 || number > line_starts.size()) return {};
  const auto after = std::upper_bound(line_pieces.begin(), line_pieces.end(), number - 1);
  const std::string_view piece =
      trace_pieces[static_cast<std::size_t>(after - line_pieces.begin()) - 1];
  const std::size_t start = line_starts[number - 1];
  return piece.substr(start, piece.find('\n', start) - start);
}

std::unique_ptr<FrameProvenance> InspectFrame(const Profile& profile, uint32_t free_memory_bytes,
                                              int64_t frame, TraceOutput* whole_trace) {
  auto out = std::make_unique<FrameProvenance>();
  // The trace output and the frame taker hold references into the result, which stays in place on
  // the heap for the whole run.
  KeptTrace kept(out->trace_pieces, whole_trace);
  Trace trace(kept);
  const auto ledger = std::make_unique<CallLedger>(trace);
  FrameTaker taker(*out, *ledger, trace, frame, whole_trace != nullptr);
  RunSetup setup;
  setup.profile = &profile;
  setup.free_memory_bytes = free_memory_bytes;
  setup.trace = &trace;
  setup.ledger = ledger.get();
  setup.sink = &taker;
  setup.scenes = &taker;
  // Lets the screen the program leaves after its last retrace be asked for as a frame too.
  setup.show_last_screen = true;
  RunIntro(setup);
  // The run ended before the wanted frame. A whole_trace output has already received its bytes by
  // then.
  if (!taker.taken()) return nullptr;
  out->line_starts.reserve(trace.lines());
  for (const std::string& piece : out->trace_pieces) {
    // Recorded before the piece's own lines are added, so it is the index of its first line.
    out->line_pieces.push_back(static_cast<uint32_t>(out->line_starts.size()));
    const char* const begin = piece.data();
    const char* const end = begin + piece.size();
    for (const char* p = begin; p < end;) {
      out->line_starts.push_back(static_cast<uint32_t>(p - begin));
      const void* line_end = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      // A last line without a line end is still counted. After a final line end p equals end, so
      // no empty line is added.
      if (!line_end) break;
      p = static_cast<const char*>(line_end) + 1;
    }
  }
  return out;
}

std::string ExplainPixel(const FrameProvenance& f, int x, int y) {
  // Row by row, so pixel 10,2 is at 650. The caller keeps x and y inside the picture.
  const int at = y * kScreenWidth + x;
  const int index = f.indices[at];
  std::string text = Printed("pixel %d,%d of ", x, y) + FrameHeading(f) + "\n";
  text += Printed("palette index %d: ", index) + Colour(f, index) + "\n";
  const uint32_t writer = f.writer[at];
  // The flag marks a pixel no call wrote. The other bits name the line before it, and 0 there
  // means nothing had been called yet.
  if (writer & CallLedger::kDirect) {
    text += "written by the program itself, no call, after " +
            Cause(f, writer & ~CallLedger::kDirect, "the start") + "\n";
    text += Printed("read from warp buffer byte %u, written by ", f.read_from[at]) +
            Cause(f, f.read_writer[at], "no call known") + "\n";
  } else {
    text += "written by " + Cause(f, writer, "no call (memory as the machine started)") + "\n";
  }
  text += Printed("entry %d set by ", index) +
          Cause(f, f.setter[index], "no call (the adapter's palette at power-on)") + "\n";
  return text;
}

std::string ExplainPalette(const FrameProvenance& f) {
  std::string text = "palette of " + FrameHeading(f) + "\n";
  for (int i = 0; i < 256; ++i) text += ExplainEntry(f, i);
  return text;
}

std::string ExplainEntry(const FrameProvenance& f, int index) {
  return Printed("%3d: ", index) + Colour(f, index) + ", set by " +
         Cause(f, f.setter[index], "no call (the adapter's palette at power-on)") + "\n";
}

std::string ExplainFrameCalls(const FrameProvenance& f) {
  std::string text;
  // Lines count for the frame in which they were written, so a call running across the retrace is
  // listed with a later frame.
  for (uint32_t line = f.first_line; line <= f.last_line; ++line) text += Cause(f, line, "") + "\n";
  return text;
}

std::vector<int> PixelsWrittenBy(const FrameProvenance& f, uint32_t line) {
  std::vector<int> pixels;
  // 0 would match pixels that no call wrote, and a flagged value would match the program's own
  // writes. Neither names a call.
  if (line == 0 || (line & CallLedger::kDirect)) return pixels;
  for (int i = 0; i < kScreenBytes; ++i)
    if (f.writer[i] == line) pixels.push_back(i);
  return pixels;
}

}  // namespace tatitati
