/*
 * Holds the throw Real6::Round uses for magnitudes reaching 2^127.
 */
#include "cube/real6.h"

#include <stdexcept>

namespace tatitati {

void Real6::FailTooLarge() {
  throw std::logic_error("Real6: value too large");
}

}  // namespace tatitati
