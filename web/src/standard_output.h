#pragma once

#include <string_view>

#include "machine/trace.h"
#include "page.h"

namespace tatitati {

// A trace written to the process's standard output, for runs under node.
class StandardOutput final : public TraceOutput {
 public:
  void Write(std::string_view bytes) override {
    page::WriteStandardOutput(bytes.data(), bytes.size());
  }
};

}  // namespace tatitati
