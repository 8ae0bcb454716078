#pragma once

#include <string_view>

#include "machine/trace.h"
#include "page.h"

namespace tatitati {

// Standard output could not take the trace (node has said why on standard error).
struct StandardOutputFailed {};

// A trace written to the process's standard output, for runs under node.
class StandardOutput final : public TraceOutput {
 public:
  void Write(std::string_view bytes) override {
    if (!page::WriteStandardOutput(bytes.data(), bytes.size())) throw StandardOutputFailed{};
  }
};

}  // namespace tatitati
