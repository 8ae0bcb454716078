/*
 * Gives the inline arithmetic's range checks one shared, out-of-line throw.
 */
#include "cube/extended.h"

#include <stdexcept>
#include <string>

namespace tatitati::extended_detail {

void Fail(const char* what) {
  throw std::logic_error(std::string("extended arithmetic: ") + what);
}

}  // namespace tatitati::extended_detail
