#pragma once

#include <cstdint>
#include <string>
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
// they are added, "t" in whole microseconds. Lines are buffered and handed to the output in
// large pieces; Flush() hands over the rest.
class Trace {
 public:
  explicit Trace(TraceOutput& out) : out_(out) {}
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  class Line {
   public:
    Line& Int(std::string_view key, int64_t value);
    Line& Bool(std::string_view key, bool value);
    Line& Text(std::string_view key, std::string_view utf8);
    Line& Far(std::string_view key, FarAddress address);
    Line& Name(std::string_view key, Segment segment);
    Line& Hex(std::string_view key, uint32_t value);
    ~Line();

   private:
    friend class Trace;
    explicit Line(Trace& trace) : trace_(trace) {}
    void Key(std::string_view key);
    Trace& trace_;
  };

  Line Begin(Ticks time, std::string_view op);
  void Flush();

 private:
  TraceOutput& out_;
  std::string buffer_;
};

}  // namespace tatitati
