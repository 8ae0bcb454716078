#include "machine/trace.h"

#include <charconv>

namespace tatitati {
namespace {

constexpr std::size_t kFlushBytes = 1 << 20;

void AppendInt(std::string& s, int64_t v) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
  s.append(digits, end);
}

}  // namespace

Trace::Line Trace::Begin(Ticks time, std::string_view op) {
  if (buffer_.size() >= kFlushBytes) Flush();
  buffer_ += "{\"t\":";
  AppendInt(buffer_, WholeMicroseconds(time));
  buffer_ += ",\"op\":\"";
  buffer_ += op;
  buffer_ += '"';
  return Line(*this);
}

void Trace::Flush() {
  if (buffer_.empty()) return;
  out_.Write(buffer_);
  buffer_.clear();
}

void Trace::Line::Key(std::string_view key) {
  auto& b = trace_.buffer_;
  b += ",\"";
  b += key;
  b += "\":";
}

Trace::Line& Trace::Line::Int(std::string_view key, int64_t value) {
  Key(key);
  AppendInt(trace_.buffer_, value);
  return *this;
}

Trace::Line& Trace::Line::Bool(std::string_view key, bool value) {
  Key(key);
  trace_.buffer_ += value ? "true" : "false";
  return *this;
}

Trace::Line& Trace::Line::Text(std::string_view key, std::string_view utf8) {
  Key(key);
  auto& b = trace_.buffer_;
  b += '"';
  for (char c : utf8) {
    if (c == '"' || c == '\\') b += '\\';
    b += c;
  }
  b += '"';
  return *this;
}

Trace::Line& Trace::Line::Far(std::string_view key, FarAddress address) {
  Key(key);
  auto& b = trace_.buffer_;
  b += '"';
  b += SegmentName(address.segment);
  b += ':';
  AppendInt(b, address.offset);
  b += '"';
  return *this;
}

Trace::Line& Trace::Line::Name(std::string_view key, Segment segment) {
  Key(key);
  auto& b = trace_.buffer_;
  b += '"';
  b += SegmentName(segment);
  b += '"';
  return *this;
}

Trace::Line& Trace::Line::Hex(std::string_view key, uint32_t value) {
  Key(key);
  static constexpr char kDigits[] = "0123456789abcdef";
  char hex[10] = {'"', 0, 0, 0, 0, 0, 0, 0, 0, '"'};
  for (int i = 8; i >= 1; --i, value >>= 4) hex[i] = kDigits[value & 15];
  trace_.buffer_.append(hex, sizeof hex);
  return *this;
}

Trace::Line::~Line() { trace_.buffer_ += "}\n"; }

}  // namespace tatitati
