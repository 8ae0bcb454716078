#pragma once

#include <stdexcept>

namespace tatitati {

// A failure of the host (a file that cannot be written, no display): exit code 1, with the
// message shown to the user.
struct HostError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace tatitati
