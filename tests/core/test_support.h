/*
 * Gives tests a machine loaded with the asset block and takes traces apart: StringOutput gathers
 * the text, complete once the trace is flushed, Lines splits it and Op reads a line's op name.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "intro/asset_block.h"
#include "intro/demo.h"
#include "machine/machine.h"
#include "machine/trace.h"

namespace tatitati::testing {

inline std::unique_ptr<Machine> MakeMachine(const Profile& profile = DefaultProfile(),
                                            uint32_t free_memory = kDefaultFreeMemoryBytes) {
  return std::make_unique<Machine>(profile, AssetBlockImage(), free_memory);
}

inline const Profile& Instant() {
  return *FindProfile("instant");
}

// Collects a trace in memory.
struct StringOutput final : TraceOutput {
  std::string text;
  void Write(std::string_view bytes) override { text += bytes; }
};

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Text after the last newline is left out: "a\nb" gives only "a".
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The op name of a trace line.
inline std::string Op(const std::string& line) {
  // The line must have an op field; adding the key's 6 characters puts at on the name.
  const auto at = line.find("\"op\":\"") + 6;
  return line.substr(at, line.find('"', at) - at);
}

}  // namespace tatitati::testing
