/*
 * Hands the trace's buffered bytes to the output, enlarges the buffer when a line outgrows it, and
 * escapes quoted text.
 */
#include "machine/trace.h"

#include <algorithm>

namespace tatitati {

Trace::Trace(TraceOutput& out)
    : out_(out),
      storage_(new char[kFlushBytes + kLineRoom]),
      pos_(storage_.get()),
      end_(storage_.get() + kFlushBytes + kLineRoom) {}

void Trace::Flush() {
  char* begin = storage_.get();
  if (pos_ == begin) return;
  out_.Write({begin, static_cast<std::size_t>(pos_ - begin)});
  // Rewound only after Write returns, so the bytes stay waiting if it throws.
  pos_ = begin;
}

void Trace::Grow(std::size_t bytes) {
  const std::size_t used = static_cast<std::size_t>(pos_ - storage_.get());
  const std::size_t capacity = static_cast<std::size_t>(end_ - storage_.get());
  // Doubling alone may fall short of one long text, so used + bytes is the floor.
  const std::size_t grown = std::max(capacity * 2, used + bytes);
  std::unique_ptr<char[]> bigger(new char[grown]);
  std::memcpy(bigger.get(), storage_.get(), used);
  // This frees the old block, so pos_ and end_ are rebuilt from the sizes taken above.
  storage_ = std::move(bigger);
  pos_ = storage_.get() + used;
  end_ = storage_.get() + grown;
}

Trace::Line& Trace::Line::Text(std::string_view key, std::string_view utf8) {
  // At most every byte escaped, and the quotes.
  char* p = Key(trace_.Room(key.size() + kKeyBytes + 2 * utf8.size() + 2), key);
  *p++ = '"';
  for (char c : utf8) {
    if (c == '"' || c == '\\') *p++ = '\\';
    *p++ = c;
  }
  *p++ = '"';
  trace_.pos_ = p;
  return *this;
}

}  // namespace tatitati
