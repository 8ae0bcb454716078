#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "machine/memory.h"
#include "machine/time.h"

namespace tatitati {

// Where a trace's bytes go. Implementations report a failed write by throwing.
class TraceOutput {
 public:
  virtual ~TraceOutput() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// Writes the JSON Lines call trace: one compact object per platform call, keys in the order
// they are added, "t" in whole microseconds. Lines are formatted straight into one buffer and
// handed to the output in large pieces, whole lines only; Flush() hands over the rest.
class Trace {
 public:
  explicit Trace(TraceOutput& out);
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  class Line {
   public:
    Line& Int(std::string_view key, int64_t value) {
      char* p = trace_.Room(key.size() + kKeyBytes + kIntBytes);
      p = Key(p, key);
      trace_.pos_ = std::to_chars(p, p + kIntBytes, value).ptr;
      return *this;
    }
    Line& Bool(std::string_view key, bool value) {
      char* p = Key(trace_.Room(key.size() + kKeyBytes + 5), key);
      trace_.pos_ = value ? Put(p, "true") : Put(p, "false");
      return *this;
    }
    Line& Text(std::string_view key, std::string_view utf8);
    Line& Far(std::string_view key, FarAddress address) {
      const std::string_view name = SegmentName(address.segment);
      char* p = Key(trace_.Room(key.size() + kKeyBytes + name.size() + 8), key);
      *p++ = '"';
      p = Put(p, name);
      *p++ = ':';
      p = std::to_chars(p, p + 5, address.offset).ptr;
      *p++ = '"';
      trace_.pos_ = p;
      return *this;
    }
    Line& Name(std::string_view key, Segment segment) {
      const std::string_view name = SegmentName(segment);
      char* p = Key(trace_.Room(key.size() + kKeyBytes + name.size() + 2), key);
      *p++ = '"';
      p = Put(p, name);
      *p++ = '"';
      trace_.pos_ = p;
      return *this;
    }
    Line& Hex(std::string_view key, uint32_t value) {
      static constexpr char kDigits[] = "0123456789abcdef";
      char* p = Key(trace_.Room(key.size() + kKeyBytes + 10), key);
      p[0] = '"';
      for (int i = 8; i >= 1; --i, value >>= 4) p[i] = kDigits[value & 15];
      p[9] = '"';
      trace_.pos_ = p + 10;
      return *this;
    }
    ~Line() { trace_.pos_ = Put(trace_.Room(2), "}\n"); }

   private:
    friend class Trace;
    // `,"` key `":` around a key, and the most digits of an int64_t with its sign.
    static constexpr std::size_t kKeyBytes = 4;
    static constexpr std::size_t kIntBytes = 20;

    explicit Line(Trace& trace) : trace_(trace) {}
    static char* Put(char* p, std::string_view s) {
      std::memcpy(p, s.data(), s.size());
      return p + s.size();
    }
    static char* Key(char* p, std::string_view key) { return Put(Put(Put(p, ",\""), key), "\":"); }
    Trace& trace_;
  };

  Line Begin(Ticks time, std::string_view op) {
    ++lines_;
    if (static_cast<std::size_t>(pos_ - storage_.get()) >= kFlushBytes) Flush();
    char* p = Room(op.size() + 32);
    p = Line::Put(p, "{\"t\":");
    p = std::to_chars(p, p + Line::kIntBytes, WholeMicroseconds(time)).ptr;
    p = Line::Put(Line::Put(p, ",\"op\":\""), op);
    *p++ = '"';
    pos_ = p;
    return Line(*this);
  }
  void Flush();

  // The lines begun so far: the number of the last one in the trace's file.
  uint32_t lines() const { return lines_; }

 private:
  // Lines are handed over once this many bytes are waiting; the buffer holds that much and
  // room for a line beyond it, and grows only for a line longer than that room.
  static constexpr std::size_t kFlushBytes = std::size_t{1} << 20;
  static constexpr std::size_t kLineRoom = std::size_t{64} << 10;

  // At least `bytes` of room at pos_.
  char* Room(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - pos_) < bytes) Grow(bytes);
    return pos_;
  }
  void Grow(std::size_t bytes);

  TraceOutput& out_;
  std::unique_ptr<char[]> storage_;
  char* pos_;
  char* end_;
  uint32_t lines_ = 0;
};

}  // namespace tatitati
